#pragma once

#include <QObject>
#include <QString>

// The folder the user asked to watch for incoming photos, as the folder tree shows it.
// Only what the tree reads is here; the import side comes with the file operations.
class FolderMonitor : public QObject
{
    Q_OBJECT
public:
    explicit FolderMonitor(QObject* parent = nullptr) : QObject(parent) {}

    bool isMonitoring() const { return monitoring_; }
    QString monitoredFolder() const { return folder_; }

    void setMonitoredFolder(const QString& folder, bool monitoring)
    {
        folder_ = folder;
        monitoring_ = monitoring;
    }

private:
    QString folder_;
    bool monitoring_ = false;
};
