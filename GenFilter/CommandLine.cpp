#include "GenFilter/CommandLine.h"

namespace {

QString withBlanks(QString text)
{
    return text.replace(QStringLiteral("%20"), QStringLiteral(" "));
}

} // namespace

CommandLineResult parseCommandLineArguments(const QStringList& arguments)
{
    CommandLineResult result;
    CommandLineOptions& o = result.options;
    bool skipNext = false;

    auto fail = [&result](const QString& error) {
        result.ok = false;
        result.error = error;
        return result;
    };

    for (const QString& argument : arguments) {
        if (skipNext) {
            skipNext = false;
            continue;
        }
        // Prefixes are tried in this order; the first that matches decides.
        if (argument.startsWith(QLatin1String("-no-ui"))) {
            o.showUI = false;
        } else if (argument.startsWith(QLatin1String("-no-file-reconciler"))) {
            o.runOptions |= RunOption_NoFileReconciler;
        } else if (argument.startsWith(QLatin1String("-no-folder-scanner"))) {
            o.runOptions |= RunOption_NoFolderScanner;
        } else if (argument.startsWith(QLatin1String("-show-db-folders"))) {
            o.runOptions |= RunOption_ShowDatabaseFolders;
        } else if (argument.startsWith(QLatin1String("-server:"))) {
            const QString name = argument.mid(8);
            if (name.isEmpty())
                return fail(QStringLiteral("-server: needs a session name after the colon."));
            o.serverName = name;
            o.showUI = false;
            o.serverMode = true;
        } else if (argument.startsWith(QLatin1String("-clientpid:"))) {
            bool isNumber = false;
            const QString text = argument.mid(11);
            const int pid = text.toInt(&isNumber, 10);
            // A negative id names a process group or every process, never one host.
            if (!isNumber || pid < 0)
                return fail(QStringLiteral("-clientpid: needs a decimal process id, not \"%1\".").arg(text));
            o.clientPid = pid;
            o.showUI = false;
            o.serverMode = true;
        } else if (argument.startsWith(QLatin1String("-bulk="))) {
            o.bulkArgument = argument;
            o.showUI = false;
            o.serverMode = false;
            o.launchModeText = QStringLiteral("external");
        } else if (argument.startsWith(QLatin1String("-launchmode:"))) {
            o.launchModeText = QString(argument).remove(QStringLiteral("-launchmode:"));
            o.serverMode = o.launchModeText.contains(QLatin1String("plugin"), Qt::CaseInsensitive);
        } else if (argument.startsWith(QLatin1String("--gtest"))) {
            o.unitTestMode = true;
        } else if (argument.startsWith(QLatin1String("--importCameraProfiles="))) {
            o.profileImportMode = true;
            o.profileImportDir = withBlanks(argument.mid(23));
        } else if (argument.startsWith(QLatin1String("--dcpdir="))) {
            o.dcpDir = withBlanks(argument.mid(9));
        } else if (argument.startsWith(QLatin1String("--lensdir="))) {
            o.lensDir = withBlanks(argument.mid(10));
        } else if (argument.startsWith(QLatin1String("--cameraProfileOutputDir="))) {
            o.profileOutputDir = withBlanks(argument.mid(25));
        } else if (argument.startsWith(QLatin1String("-NSDocumentRevisionsDebugMode"))) {
            // Development environments pass a value with this switch.
            skipNext = true;
        } else {
            o.fileCandidates.append(argument);
        }
    }
    return result;
}

StartSlot chooseStartSlot(const CommandLineResult& parsed)
{
    if (!parsed.ok)
        return StartSlot::Quit;
    if (parsed.options.serverMode)
        return StartSlot::Server;
    if (parsed.options.unitTestMode)
        return StartSlot::UnitChecks;
    if (parsed.options.profileImportMode)
        return StartSlot::CameraProfileImport;
    return StartSlot::Standalone;
}

int launchModeFromText(const QString& text)
{
    if (text.contains(QLatin1String("standalone"), Qt::CaseInsensitive))
        return 1;
    if (text.contains(QLatin1String("external"), Qt::CaseInsensitive))
        return 2;
    return 0;
}
