#include "FrameworkLib/core/AppLauncher.h"

#include "FrameworkLib/core/ApplicationLog.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

AppLauncher::AppLauncher(QObject* parent) : QObject(parent) {}

void AppLauncher::launch(const QString& application, const QStringList& files)
{
    if (!application_.isEmpty() || files.isEmpty())
        return;
    // A relative name would be looked up in PATH: only a known program is run.
    if (!QFileInfo(application).isAbsolute())
        return;
    application_ = application;
    files_ = files;
    QTimer::singleShot(0, this, &AppLauncher::launchNext);
}

void AppLauncher::launchNext()
{
    if (files_.isEmpty()) {
        deleteLater();
        return;
    }
    // Files are opened from the end of the list to its start.
    const QString file = QDir::toNativeSeparators(files_.takeLast());
    QTimer::singleShot(intervalMs_, this, [this, file] { startOne(file); });
}

void AppLauncher::startOne(const QString& file)
{
    // Detached: the application outlives the launcher and the program.
    QProcess process;
    process.setProgram(application_);
    process.setArguments({file});
    if (!process.startDetached())
        logMessage(QStringLiteral("AppLauncher: could not start %1 for %2").arg(application_, file));
    // A file that failed does not stop the rest.
    launchNext();
}
