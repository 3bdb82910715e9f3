#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMap>
#include <QMutex>
#include <QSet>
#include <QStringList>
#include <QThread>

#include <functional>

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/scanners/FileReconcilerThread.h"
#include "FrameworkLib/scanners/FileScanRequest.h"
#include "FrameworkLib/scanners/ReconcilerPool.h"
#include "platform/syslog/SystemLog.h"

namespace scannertest {

// Processes events until the condition holds or the bound passes.
inline bool waitFor(const std::function<bool()>& condition, int ms = 10000)
{
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// Keeps the log lines written while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        ApplicationLog::instance()->setSystemLogSink([this](const QByteArray& line) {
            QMutexLocker lock(&mutex_);
            lines_.append(QString::fromUtf8(line));
        });
    }
    ~LogCapture() { ApplicationLog::instance()->setSystemLogSink(&platform::writeSystemLog); }
    bool contains(const QString& text) const
    {
        QMutexLocker lock(&mutex_);
        for (const QString& l : lines_) {
            if (l.contains(text))
                return true;
        }
        return false;
    }

private:
    mutable QMutex mutex_;
    QStringList lines_;
};

// The reconciler's pool as a map: a folder listed in `now` answers at once, any other folder
// is answered later (by answer()), or, with `echo`, by a signal sent from inside the ask,
// before the caller has returned. Lives in the reconciler's thread; the test thread reads
// what it recorded under the mutex.
class FakePool : public ReconcilerPool
{
public:
    struct Shared
    {
        QMutex mutex;
        QSet<QString> now;
        bool echo = false;
        QStringList asked; // folders asked to load
        QStringList removed;
        QStringList moved;
        QList<Mutation> moveAnswers; // taken one by one; Accepted when empty
        QList<Mutation> removeAnswers;
        // Folders that answer now from their second ask on.
        QSet<QString> nowOnSecondAsk;
    };

    explicit FakePool(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

    bool loadFolder(const FolderString& folder, bool) override
    {
        bool now;
        bool echo;
        {
            QMutexLocker lock(&shared_->mutex);
            const QString f = folder.toString();
            const bool second = shared_->asked.contains(f) && shared_->nowOnSecondAsk.contains(f);
            shared_->asked.append(f);
            now = shared_->now.contains(f) || second;
            echo = shared_->echo;
        }
        if (!now && echo)
            emit moreMediaItems(folder, false);
        return now;
    }
    FolderStringList mediaFolders(const FolderString&, bool* pending) override
    {
        *pending = false;
        return {};
    }
    MediaFileList sameHashFiles(const QUuid&, bool* pending) override
    {
        *pending = false;
        return {};
    }
    Mutation moveFolder(const FolderString& from, const FolderString& to) override
    {
        QMutexLocker lock(&shared_->mutex);
        const Mutation m = shared_->moveAnswers.isEmpty() ? Mutation::Accepted : shared_->moveAnswers.takeFirst();
        if (m == Mutation::Accepted)
            shared_->moved.append(from.toString() + QStringLiteral(">") + to.toString());
        return m;
    }
    Mutation removeFolder(const FolderString& folder, const FolderStringList&, bool) override
    {
        QMutexLocker lock(&shared_->mutex);
        const Mutation m = shared_->removeAnswers.isEmpty() ? Mutation::Accepted : shared_->removeAnswers.takeFirst();
        if (m == Mutation::Accepted)
            shared_->removed.append(folder.toString());
        return m;
    }
    // An empty catalogue of loaded folders: file requests find nothing to change.
    MediaFile mediaFile(const FilePathString&, bool* folderNotLoaded) override
    {
        *folderNotLoaded = false;
        return MediaFile();
    }
    MediaFileList mediaFilesOfFolder(const FolderString&, bool* folderNotLoaded) override
    {
        *folderNotLoaded = false;
        return {};
    }
    Mutation addMediaItems(const FolderString&, const MediaFileList&) override { return Mutation::Accepted; }
    // Reports the end of a folder load (call through the reconciler's thread).
    void answer(const FolderString& folder) { emit moreMediaItems(folder, false); }

private:
    std::shared_ptr<Shared> shared_;
};

// The folder scanner's stand-in: answers every listing request with an empty folder, or with
// the subfolders given for it.
class FakeFolderScanner : public QObject
{
public:
    QMap<QString, QStringList> subfolders;
    QStringList scanned;

    void attach(FileReconcilerThread* reconciler)
    {
        connect(reconciler, &FileReconcilerThread::folderNeedsScanning, this,
                [this, reconciler](const FolderString& folder) {
                    scanned.append(folder.toString());
                    FileScanRequest scan;
                    scan.folders.append(folder);
                    for (const QString& s : subfolders.value(folder.toString()))
                        scan.subfolders.append(FolderString(s));
                    QMetaObject::invokeMethod(reconciler, "onFolderScanned", Qt::QueuedConnection,
                                              Q_ARG(FileScanRequest, scan));
                });
    }
};

} // namespace scannertest
