#include "GenFilter/StandaloneHostAdapter.h"

#include "FrameworkLib/core/SettingsKeys.h"
#include "FrameworkLib/settings/SharedSettings.h"
#include "platform/process/ProcessInfo.h"

#include <QFileInfo>
#include <QWidget>

namespace {

bool containsAnyOf(const QString& text, const QStringList& words)
{
    const QString lower = text.toLower();
    for (const QString& w : words) {
        if (lower.contains(w.toLower()))
            return true;
    }
    return false;
}

} // namespace

StandaloneHostAdapter::StandaloneHostAdapter(int launchMode, bool unitCheckRun)
    : StandaloneHostAdapter(launchMode, unitCheckRun, platform::process::ParentInfo())
{}

StandaloneHostAdapter::StandaloneHostAdapter(int launchMode, bool unitCheckRun,
                                             const platform::process::ParentInfo& parent)
    : launchMode_(launchMode), unitCheckRun_(unitCheckRun)
{
    if (launchMode_ == LaunchMode_Unknown) {
        launchMode_ = LaunchMode_Standalone;
        detectLaunchMode(parent);
    }
}

void StandaloneHostAdapter::foregroundColor(int& colorSpace, quint16 components[4]) const
{
    // The fourth component stays as the caller set it.
    colorSpace = 0;
    components[0] = components[1] = components[2] = 170;
}

void StandaloneHostAdapter::backgroundColor(int& colorSpace, quint16 components[4]) const
{
    colorSpace = 0;
    components[0] = components[1] = components[2] = 85;
}

QString StandaloneHostAdapter::applicationNameFromPath(const QString& path)
{
    QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    // A literal ending: "Foo Bapp" keeps its name.
    if (name.endsWith(QLatin1String(".app")))
        name.chop(4);
    return name;
}

QString StandaloneHostAdapter::hostApplicationName() const
{
    return applicationNameFromPath(hostPath_);
}

const QStringList& StandaloneHostAdapter::launcherApplications()
{
    static const QStringList names{
        QStringLiteral("DesktopMgr"),    QStringLiteral("TOTALCMD"),  QStringLiteral("Bridge"),
        QStringLiteral("FastRawViewer"), QStringLiteral("FSViewer"),  QStringLiteral("iCollections"),
        QStringLiteral("kdesk"),         QStringLiteral("LaunchBar"), QStringLiteral("MacUpdate"),
        QStringLiteral("Parallels"),     QStringLiteral("SuperTab"),  QStringLiteral("ViewNX-i"),
        QStringLiteral("XMenu"),
    };
    return names;
}

const QStringList& StandaloneHostAdapter::developmentTools()
{
    static const QStringList names{QStringLiteral("gdb"), QStringLiteral("lldb"), QStringLiteral("valgrind"),
                                   QStringLiteral("qtcreator"), QStringLiteral("rr")};
    return names;
}

bool StandaloneHostAdapter::isLauncherApplication(const QString& name) const
{
    return !name.isEmpty() && containsAnyOf(name, launcherApplications());
}

QString StandaloneHostAdapter::shortHostName(const QString& identity)
{
    QString name = identity;
    if (name.toLower().contains(QLatin1String("lightroom")))
        name = QStringLiteral("LR");
    if (name.toLower().contains(QLatin1String("aperture")))
        name = QStringLiteral("Aperture");
    const QString lower = name.toLower();
    if (lower.contains(QLatin1String("photoshop")))
        name = lower.contains(QLatin1String("elements")) ? QStringLiteral("PSE") : QStringLiteral("PS");
    return name;
}

QString StandaloneHostAdapter::describeApplication(qint64 pid, const platform::process::ParentInfo& info)
{
    const QString version = info.version(pid);
    if (version.isEmpty())
        return QString();
    // A Linux program's identity is its program file's name.
    const QString identity = QFileInfo(info.executablePath(pid)).fileName();
    if (identity.isEmpty())
        return QString();
    return QStringLiteral("%1 %2").arg(shortHostName(identity), version);
}

void StandaloneHostAdapter::detectLaunchMode(const platform::process::ParentInfo& parent)
{
    const qint64 pid = parent.parentPid();
    if (pid <= 0)
        return;
    const QString path = parent.executablePath(pid);
    if (path.isEmpty())
        return;
    const QString program = QFileInfo(path).fileName();

    SharedSettings settings;
    settings.beginGroup(SettingsKeys::FilterDialog);
    // Linux programs carry no identity beyond their path: the hosts that use this
    // program as their external editor are listed by name or full path.
    const QStringList hosts = settings.value(SettingsKeys::ExternalEditorHosts).toStringList();
    const bool candidate = hosts.contains(program) || hosts.contains(path);
    if (candidate) {
        launchMode_ = LaunchMode_ExternalEditor;
        hostPath_ = path;
        const QString name = hostApplicationName();
        if (isLauncherApplication(name)) {
            if (!settings.value(SettingsKeys::ExternalEditorOverrides).toStringList().contains(name))
                launchMode_ = LaunchMode_Standalone;
        } else if (settings.value(SettingsKeys::StandaloneOverrides).toStringList().contains(name)) {
            launchMode_ = LaunchMode_Standalone;
        }
    }
    settings.endGroup();

    if (developmentTools().contains(program))
        launchMode_ = LaunchMode_Standalone;

    hostNameAndVersion_ = describeApplication(pid, parent);
}

void removeMinimizeButton(QWidget* window)
{
    if (!window || !window->isWindow())
        return;
    window->setWindowFlag(Qt::WindowMinimizeButtonHint, false);
}

void createCrashReporter() {}

void releaseCrashReporter() {}
