#pragma once

#include "FrameworkLib/core/ApplicationLog.h"
#include "platform/syslog/SystemLog.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QThread>

namespace dbtest {

// The catalogue's full-text table, exactly as the schema creates it.
inline QString editsSearchStatement()
{
    return QString::fromUtf8("CREATE VIRTUAL TABLE EditsSearch USING fts5(EditId UNINDEXED, Path, FileName, "
                             "Attributes, VirtualPaths, prefix='1 3', "
                             "tokenize=\"synonym tokenchars '!@£$%^&()_-+={}[];:''|\\?/`~.,<>'\")");
}

// What the process-wide log writes while the object lives, from any thread.
class CapturedLog
{
public:
    CapturedLog()
    {
        ApplicationLog::instance()->setSystemLogSink([this](const QByteArray& line) {
            QMutexLocker lock(&mutex_);
            lines_.append(line);
        });
    }
    ~CapturedLog() { ApplicationLog::instance()->setSystemLogSink(&platform::writeSystemLog); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    int count(const char* text) const
    {
        QMutexLocker lock(&mutex_);
        int n = 0;
        for (const QByteArray& line : lines_)
            n += line.contains(text) ? 1 : 0;
        return n;
    }
    // The count once it is above zero, or after `ms` milliseconds: a thread may log a summary
    // after it has answered its callers.
    int countWithin(const char* text, int ms) const
    {
        QElapsedTimer timer;
        timer.start();
        int n = count(text);
        while (n == 0 && timer.elapsed() < ms) {
            QThread::msleep(2);
            n = count(text);
        }
        return n;
    }
    QList<QByteArray> lines() const
    {
        QMutexLocker lock(&mutex_);
        return lines_;
    }

private:
    mutable QMutex mutex_;
    QList<QByteArray> lines_;
};

} // namespace dbtest
