#include "FrameworkLib/folders/FolderScannerThread.h"

#include <algorithm>

#include <QDir>
#include <QFile>

#include <dirent.h>

FolderScannerThread::FolderScannerThread(QObject* parent) : QThread(parent) {}

FolderScannerThread::~FolderScannerThread()
{
    stop();
    wait();
}

void FolderScannerThread::requestScan(const QString& path, int depth)
{
    if (path.isEmpty() || depth < 0)
        return;
    QMutexLocker lock(&mutex_);
    for (int i = queued_.contains(path) ? queue_.size() - 1 : -1; i >= 0; --i) {
        if (queue_[i].first != path)
            continue;
        // The front entry may be taken at any moment: leave it alone.
        if (i > 0) {
            depth = std::max(depth, queue_[i].second);
            queue_.removeAt(i);
            forget(path);
        }
        break;
    }
    queue_.append(qMakePair(path, depth));
    ++queued_[path];
    wake_.wakeOne();
}

bool FolderScannerThread::canList(const QString& path)
{
    DIR* dir = ::opendir(QFile::encodeName(path).constData());
    if (!dir)
        return false;
    ::closedir(dir);
    return true;
}

void FolderScannerThread::forget(const QString& path)
{
    auto it = queued_.find(path);
    if (it != queued_.end() && --it.value() == 0)
        queued_.erase(it);
}

void FolderScannerThread::stop()
{
    QMutexLocker lock(&mutex_);
    stop_ = true;
    wake_.wakeAll();
}

void FolderScannerThread::run()
{
    for (;;) {
        QPair<QString, int> request;
        {
            QMutexLocker lock(&mutex_);
            while (!stop_ && queue_.isEmpty())
                wake_.wait(&mutex_);
            if (stop_)
                return;
            request = queue_.takeFirst();
            forget(request.first);
        }
        if (!canList(request.first)) {
            emit scanFailed(request.first);
            continue;
        }
        // Hidden folders stay out of the panel.
        const QStringList visible = QDir(request.first).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
        emit scanned(request.first, visible);
        if (request.second > 0) {
            const QString base
                = request.first.endsWith(QLatin1Char('/')) ? request.first : request.first + QLatin1Char('/');
            for (const QString& n : visible)
                requestScan(base + n, request.second - 1);
        }
    }
}
