#pragma once

#include <QObject>
#include <QString>

#include "kslib/KSRect.h"

// Launch modes: who started this run.
enum LaunchMode : int
{
    LaunchMode_Unknown = 0,
    LaunchMode_Standalone = 1,
    LaunchMode_ExternalEditor = 2,
    LaunchMode_Plugin = 3,
};

// The one object through which the program learns who hosts the run and talks
// back to that host. Owned by the application object; one per process.
class IHostAdapter : public QObject
{
    Q_OBJECT
public:
    explicit IHostAdapter(QObject* parent = nullptr) : QObject(parent) {}
    ~IHostAdapter() override = default;

    // Colours write a colour space (0 RGB) and up to four 16-bit components.
    virtual void foregroundColor(int& colorSpace, quint16 components[4]) const = 0;
    virtual void backgroundColor(int& colorSpace, quint16 components[4]) const = 0;
    virtual bool isOutputOnNewLayerAvailable() const = 0;
    virtual bool isMaskFromLayerTransparency() const = 0;
    virtual bool isWholeAreaSelected() const = 0;
    virtual bool selectionMatchesLayerArea() const { return false; }
    virtual bool isStandalone() const = 0;
    virtual QString hostNameAndVersion() const = 0;
    virtual QString hostPath() const { return QString(); }
    virtual QString hostApplicationName() const { return QString(); }
    virtual bool isLauncherApplication(const QString& name) const
    {
        Q_UNUSED(name);
        return false;
    }
    virtual bool hostHasParameterBlock() const = 0;
    virtual bool isInSmartLayer() const = 0;
    virtual bool isPlayedBackInAction() const = 0;
    virtual bool selectionExists() const = 0;
    virtual IntRect documentArea() const { return IntRect(); }
    virtual bool isApplyingInNewLayer() const = 0;
    virtual bool hostRequestReceived() const = 0;
    virtual int launchMode() const = 0;
    virtual bool isRunningUnitChecks() const = 0;

public slots:
    virtual void onOK() = 0;
    virtual void onCancel() = 0;
    virtual void onFinishedRendering(int ImageID, int result) = 0;

signals:
    // The host asked the editor to quit.
    void exitApplication();
    // The host asked for the editor window.
    void showUI();
    // The host asked the editor to hide its window; nothing reacts to it.
    void hideUI();
};
