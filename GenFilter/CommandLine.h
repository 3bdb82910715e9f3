#pragma once

#include <QString>
#include <QStringList>

// The main program's command line: what each switch sets, which start runs.

// Bits of BaseGraphicsApplication::runOptions set by three switches.
enum RunOption : int
{
    RunOption_NoFileReconciler = 1,
    RunOption_NoFolderScanner = 2,
    RunOption_ShowDatabaseFolders = 4,
};

struct CommandLineOptions
{
    bool showUI = true;
    int runOptions = 0;
    QString serverName;
    int clientPid = 0;
    bool serverMode = false;
    bool unitTestMode = false;
    bool profileImportMode = false;
    QString profileImportDir;
    QString dcpDir;
    QString lensDir;
    QString profileOutputDir;
    QString bulkArgument;
    QString launchModeText;
    // Arguments that are no switch, in order; the caller checks that they exist.
    QStringList fileCandidates;
};

struct CommandLineResult
{
    bool ok = true;
    // What is wrong, for the user, when ok is false.
    QString error;
    CommandLineOptions options;
};

// Reads the arguments after the program path. Switches are matched by prefix,
// case-sensitively, in a fixed order; an unknown switch is a file candidate. The
// walk stops at the first unusable argument.
CommandLineResult parseCommandLineArguments(const QStringList& arguments);

enum class StartSlot
{
    Server,
    UnitChecks,
    CameraProfileImport,
    Standalone,
    Quit
};

// The one start that a parsed command line selects (Quit when it was unusable).
StartSlot chooseStartSlot(const CommandLineResult& parsed);

// The launch mode a standalone adapter is made with: 1 for a text containing
// "standalone", 2 for one containing "external" (any case), else 0 (detect).
int launchModeFromText(const QString& text);

// The exit code of a run whose command line could not be used.
constexpr int kBadCommandLineExitCode = 2;
