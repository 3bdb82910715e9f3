#pragma once

#include "GenFilter/IHostAdapter.h"

#include <QStringList>

namespace platform {
namespace process {
class ParentInfo;
}
} // namespace platform
class QWidget;

// The host adapter of every run that is not the filter plug-in's server: the
// program started by the user (launch mode 1) or by another program as its
// external editor (launch mode 2). With launch mode 0 the constructor decides
// between the two from the launching process.
class StandaloneHostAdapter : public IHostAdapter
{
    Q_OBJECT
public:
    StandaloneHostAdapter(int launchMode, bool unitCheckRun);
    // The same with the launching process told by a seam (tests pass a fake).
    StandaloneHostAdapter(int launchMode, bool unitCheckRun, const platform::process::ParentInfo& parent);

    void foregroundColor(int& colorSpace, quint16 components[4]) const override;
    void backgroundColor(int& colorSpace, quint16 components[4]) const override;
    bool isOutputOnNewLayerAvailable() const override { return false; }
    bool isMaskFromLayerTransparency() const override { return false; }
    bool isWholeAreaSelected() const override { return true; }
    bool isStandalone() const override { return launchMode_ == LaunchMode_Standalone; }
    QString hostNameAndVersion() const override { return hostNameAndVersion_; }
    QString hostPath() const override { return hostPath_; }
    QString hostApplicationName() const override;
    bool isLauncherApplication(const QString& name) const override;
    bool hostHasParameterBlock() const override { return false; }
    bool isInSmartLayer() const override { return false; }
    bool isPlayedBackInAction() const override { return false; }
    bool selectionExists() const override { return false; }
    bool isApplyingInNewLayer() const override { return false; }
    bool hostRequestReceived() const override { return true; }
    int launchMode() const override { return launchMode_; }
    bool isRunningUnitChecks() const override { return unitCheckRun_; }
    // The one query of its own; answers false.
    virtual bool isHostDocumentOpen() const { return false; }

    // The last path component with a literal ".app" ending removed.
    static QString applicationNameFromPath(const QString& path);
    // Programs that only start other programs (docks, file managers, launchers).
    static const QStringList& launcherApplications();
    // Programs from which the program is started for development; always standalone.
    static const QStringList& developmentTools();
    // The short name of a host: "LR", "Aperture", "PS" or "PSE" for the known families,
    // otherwise the identity itself.
    static QString shortHostName(const QString& identity);
    // Short name and version of a process's program, or empty when it has no version
    // (on Linux: when no Debian package installed it).
    static QString describeApplication(qint64 pid, const platform::process::ParentInfo& info);

public slots:
    void onOK() override {}
    void onCancel() override {}
    void onFinishedRendering(int ImageID, int result) override
    {
        Q_UNUSED(ImageID);
        Q_UNUSED(result);
    }

private:
    void detectLaunchMode(const platform::process::ParentInfo& parent);

    int launchMode_;
    QString hostNameAndVersion_;
    bool unitCheckRun_;
    QString hostPath_;
};

// Takes the minimise button off a top-level window (outside standalone runs the
// host decides when the editor goes away).
void removeMinimizeButton(QWidget* window);

// The crash reporter: no reporter is linked on Linux, the calls keep their places.
void createCrashReporter();
void releaseCrashReporter();
