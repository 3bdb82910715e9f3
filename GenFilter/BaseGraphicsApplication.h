#pragma once

#include <QApplication>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QTime>
#include <QTranslator>

#include <memory>

#include "FrameworkLib/mediaitems/MediaItem.h"
#include "GenFilter/IMainWindow.h"

class CameraProfileManager;
class Exporter;
class IHostAdapter;
class Importer;
class LensProfileManager;
class QAction;

// The QApplication at the root of the main program: names, folders, language,
// the process-wide exporter and importer, keyboard contexts, the show-original
// state and the accessors of the main window and the host adapter. Only the
// program's application object derives from it.
class BaseGraphicsApplication : public QApplication
{
    Q_OBJECT
public:
    BaseGraphicsApplication(int& argc, char** argv);
    ~BaseGraphicsApplication() override;

    // The running application, or null (tests, tools).
    static BaseGraphicsApplication* instance();

    // --- Product identity (ProductBaseGraphicsApplication.cpp) ---
    static QString productName();
    static QString productWord();
    static QString companyName();
    static QString organizationName();
    static QString organizationDomain();
    static QString translationFileBase();
    static QString editionName(int index);
    static QString normalizedEditionName(int index);
    static int editionIndex();
    static QString previousEditionName();
    static QStringList previousEditionNames();
    // Only ASCII letters and digits, lower-cased.
    static QString normalizeProductName(const QString& name);
    static QString aboutLegalText();
    static QString defaultSettingName();
    static QString defaultSettingCategory();
    static QString supportLink();
    static QString tutorialLink();
    static QString keyboardShortcutsLink();
    static QString captureTimeFormatLink();
    // "%1 %2" of organisation and product: the creating software in written images.
    static QString creatorSoftware();
    // The compiled-in resources (credits, disclaimer, icons, cursors, placeholders):
    // held from the program's load to its exit, and once more by the application and
    // by the filter for their lifetimes. The bundle stays while anyone holds it.
    static void registerProductResources();
    static void unregisterProductResources();
    static int productResourceUsers();
    // The version text of this build.
    static QString versionText();

    // --- Folders ---
    static QString systemDataPath();
    static QString userFolder();
    static void setUserFolder(const QString& path);
    static QString userDataPath();
    static QString userCompanyFolder();
    // The only folder result that ends with a separator.
    static QString appDataPath();

    // --- Main window, host, managers ---
    virtual Qt::WindowFlags mainWindowFlags() const { return Qt::Window; }
    virtual std::shared_ptr<IMainWindow> createMainWindow(QWidget* parent, int kind);
    virtual IMainWindow* mainWindow() const { return nullptr; }
    virtual std::shared_ptr<IMainWindow> mainWindowHandle() const { return {}; }
    virtual IHostAdapter* hostAdapter() const = 0;
    virtual CameraProfileManager* cameraProfileManager() const = 0;
    virtual LensProfileManager* lensProfileManager() const = 0;
    virtual QAction* backgroundActivityAction() const = 0;
    // The program entry installs the interface library's window factory.
    static void setMainWindowFactory(MainWindowFactory factory);

    Exporter* exporter() const { return exporter_.get(); }
    std::shared_ptr<Exporter> exporterHandle() const { return exporter_; }
    std::shared_ptr<Importer> importer() const { return importer_; }
    void exportItems(const QList<MediaItem>& items, bool finish);

    const QString& buildLanguage() const { return buildLanguage_; }
    bool translationInstalled() const { return translationInstalled_; }
    bool verboseStart() const { return verboseStart_; }
    const QTime& startTime() const { return startTime_; }

    void addRunOptions(int bits) { runOptions_ |= bits; }
    int runOptions() const { return runOptions_; }

    // Keyboard contexts: who holds each named context (not owned).
    QObject* contextGrabber(const QString& name) const;
    void setContextGrabber(const QString& name, QObject* grabber);
    void removeContextGrabber(const QString& name);

    bool showOriginalActivated() const { return showOriginalActivated_; }
    void setShowOriginalActivated(bool on);

    float devicePixelRatio() const { return devicePixelRatio_; }
    void updateDevicePixelRatio();

    // Language choice: the build's fixed language, else the setting, else the system's.
    static QString chooseLocaleName(const QString& buildLanguage, const QString& setting, const QString& system);

signals:
    void ShowOriginalActivatedChanged(bool on);

public slots:
    virtual void exitDelayed() {}
    void initApplicationStyle();

private:
    void registerFolderPrefixes();
    void chooseLanguage();

    QTranslator appTranslator_;
    bool translationInstalled_ = false;
    QTranslator qtTranslator_;
    QTranslator qtBaseTranslator_;
    bool showOriginalActivated_ = false;
    float devicePixelRatio_ = 1.0f;
    std::shared_ptr<Exporter> exporter_;
    std::shared_ptr<Importer> importer_;
    QHash<QString, QPointer<QObject>> contextGrabbers_; // main thread only
    bool verboseStart_ = false;
    QTime startTime_;
    QString buildLanguage_;
    int runOptions_ = 0;
};

// The same folders for code that holds no application pointer.
QString systemDataPath();
QString userDataPath();
