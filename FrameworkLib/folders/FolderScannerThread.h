#pragma once

#include <QHash>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QStringList>
#include <QThread>
#include <QWaitCondition>

// Lists subfolders for the Folders panel on a thread of its own. Each listed folder is
// reported with scanned; a request of depth d also lists the subfolders found, with d - 1.
class FolderScannerThread : public QThread
{
    Q_OBJECT
public:
    explicit FolderScannerThread(QObject* parent = nullptr);
    ~FolderScannerThread() override;

    // Queues a listing; an empty path or a negative depth is ignored. A later request for a
    // path already waiting (not at the front) replaces it with the larger depth.
    void requestScan(const QString& path, int depth);
    // Ends the loop; the caller waits for the thread.
    void stop();

signals:
    void scanned(QString path, QStringList subfolders);
    // The folder could not be listed (gone, unreadable): not the same as an empty one.
    void scanFailed(QString path);

protected:
    void run() override;

private:
    static bool canList(const QString& path);
    // Under the mutex.
    void forget(const QString& path);

    QMutex mutex_;
    QWaitCondition wake_;
    QList<QPair<QString, int>> queue_;
    // How often each path is in the queue, so that a new path costs no walk of the queue.
    QHash<QString, int> queued_;
    bool stop_ = false;
};
