#pragma once

#include <memory>

#include <QString>

class QWidget;

// What the settings store and the preset library need of the application shell, which
// lives above this library: the product and edition names, the user's folders and the main
// window that dialogs are parented to. The shell installs its own object when its
// application object is built (main thread, before anything reads settings); until then
// the defaults below answer, which give the product's own names and folders.
class ShellServices
{
public:
    virtual ~ShellServices();

    // The installed object, or the defaults; callers on other threads keep it alive while they use it.
    static std::shared_ptr<ShellServices> instance();
    // Replaces the object that answers; null puts the defaults back.
    static void install(std::shared_ptr<ShellServices> services);

    virtual QString productWord() const; // "Strovan"
    virtual QString companyFolderName() const; // "Kessrow"
    virtual int editionIndex() const; // 5
    // Entry n (from 1) of "Strovan 1" ... "Strovan 9"; the running product's name outside that range.
    virtual QString editionName(int n) const;
    // The edition's name without anything but ASCII letters and digits: its native store's application name.
    QString editionApplicationName(int n) const;
    QString productName() const { return editionName(editionIndex()); }

    // The native-store key "User Folder" (top level), default the user's application-support folder.
    virtual QString userFolder() const;
    virtual void setUserFolder(const QString& path);
    // userFolder + company folder + product name: holds SharedSettings.ini and the user's files.
    QString userDataPath() const;

    // Parent of message boxes and dialogs; null without a window (headless runs).
    virtual QWidget* mainWindowWidget() const;
};
