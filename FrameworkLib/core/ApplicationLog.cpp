#include "FrameworkLib/core/ApplicationLog.h"

#include "FrameworkLib/core/AssertionHandler.h"
#include "platform/syslog/SystemLog.h"

#include <QFile>
#include <QMutexLocker>
#include <QSaveFile>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

namespace {

// Set once the process-wide log exists, so that trimming can reopen its file.
std::atomic<ApplicationLog*> g_instance{nullptr};

QByteArray separator()
{
    return QByteArray(ApplicationLog::kSeparatorLength, '=');
}

// Opens the log's path only when it is a regular file: opening a FIFO blocks until a
// peer opens its other end, and at start that means for ever. O_NONBLOCK keeps the
// open itself from blocking; the file's kind is then taken from the open descriptor.
// Returns -1 with *skipped set when the path is something else.
int openRegularFile(const QString& path, int flags, QString* skipped)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        // ENXIO: a FIFO that nobody reads.
        if (errno == ENXIO)
            *skipped = QStringLiteral("it is a FIFO");
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *skipped = QStringLiteral("it is not a regular file");
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// The log cannot carry this line itself: standard error and the system log do.
void reportSkippedLog(const QString& path, const QString& why, const ApplicationLog::SystemLogSink& sink)
{
    const QByteArray text
        = QStringLiteral("Application log: skipped %1, as %2; no log file is written.").arg(path, why).toUtf8();
    std::fprintf(stderr, "strovan: %s\n", text.constData());
    if (sink)
        sink(text);
}

} // namespace

ApplicationLog* ApplicationLog::instance()
{
    static ApplicationLog* log = [] {
        auto* created = new ApplicationLog(logFilePath());
        g_instance.store(created);
        return created;
    }();
    return log;
}

QString ApplicationLog::logFilePath()
{
    const QByteArray home = qgetenv("HOME");
    if (home.isEmpty())
        return QString();
    return QString::fromLocal8Bit(home) + QStringLiteral("/strovan.log");
}

ApplicationLog::ApplicationLog(const QString& filePath)
    : filePath_(filePath), sink_(&platform::writeSystemLog), handler_(&showNativeAssertionAlert)
{
    QMutexLocker lock(&mutex_);
    reopenLocked(false);
}

ApplicationLog::~ApplicationLog()
{
    if (file_)
        fclose(file_);
}

void ApplicationLog::reopenLocked(bool force)
{
    if (file_ && !force)
        return;
    if (filePath_.isEmpty() || !QFile::exists(filePath_))
        return;
    QString skipped;
    // O_CLOEXEC: the stream is not inherited by programs we start.
    const int fd = openRegularFile(filePath_, O_WRONLY | O_APPEND, &skipped);
    if (fd < 0) {
        if (!skipped.isEmpty() && !skippedReported_) {
            skippedReported_ = true;
            reportSkippedLog(filePath_, skipped, sink_);
        }
        return;
    }
    FILE* opened = fdopen(fd, "a");
    if (!opened) {
        ::close(fd);
        return;
    }
    if (file_)
        fclose(file_);
    file_ = opened;
}

void ApplicationLog::reopenIfExists()
{
    QMutexLocker lock(&mutex_);
    reopenLocked(false);
}

void ApplicationLog::reopenAfterTrim()
{
    QMutexLocker lock(&mutex_);
    reopenLocked(true);
}

bool ApplicationLog::hasFile() const
{
    QMutexLocker lock(&mutex_);
    return file_ != nullptr;
}

QByteArray ApplicationLog::timePrefix(int hour, int minute, int second, long microseconds)
{
    char text[32];
    snprintf(text, sizeof text, "[%02d:%02d:%02d.%03ld] ", hour, minute, second, (microseconds / 1000) % 1000);
    return QByteArray(text);
}

QByteArray ApplicationLog::currentTimePrefix()
{
    timeval now;
    gettimeofday(&now, nullptr);
    tm local;
    localtime_r(&now.tv_sec, &local);
    return timePrefix(local.tm_hour, local.tm_min, local.tm_sec, long(now.tv_usec));
}

void ApplicationLog::writeLine(const char* utf8Text)
{
    // Each call forms its own prefix; the mutex keeps the line whole.
    const QByteArray prefix = currentTimePrefix();
    const QByteArray text(utf8Text ? utf8Text : "");
    QMutexLocker lock(&mutex_);
    if (sink_)
        sink_(prefix + text);
    if (file_) {
        fwrite(prefix.constData(), 1, size_t(prefix.size()), file_);
        fwrite(text.constData(), 1, size_t(text.size()), file_);
        fputc('\n', file_);
        // Flushed at once so that the last lines survive a crash.
        fflush(file_);
    }
}

void ApplicationLog::writeMessage(const QString& text)
{
    QThread* thread = QThread::currentThread();
    const QString name = thread ? thread->objectName() : QString();
    const QString line = name.isEmpty() ? text : name + QLatin1Char(':') + text;
    writeLine(line.toUtf8().constData());
}

void ApplicationLog::writeRunSeparator()
{
    QMutexLocker lock(&mutex_);
    if (!file_)
        return;
    const QByteArray line = separator() + '\n';
    fwrite(line.constData(), 1, size_t(line.size()), file_);
    fflush(file_);
}

void ApplicationLog::raiseLevel(int n)
{
    int current = level_.load();
    while (n > current && !level_.compare_exchange_weak(current, n)) {
    }
}

AssertionHandler ApplicationLog::setAssertionHandler(AssertionHandler handler)
{
    QMutexLocker lock(&mutex_);
    AssertionHandler previous = handler_;
    if (handler)
        handler_ = std::move(handler);
    return previous;
}

void ApplicationLog::assertFailed(const char* file, unsigned int line, const char* function, const char* message,
                                  int* result)
{
    AssertionHandler handler;
    {
        QMutexLocker lock(&mutex_);
        handler = handler_;
    }
    // Called without the mutex: a handler may log.
    if (handler)
        handler(file, line, function, message, result);
}

void ApplicationLog::setSystemLogSink(SystemLogSink sink)
{
    QMutexLocker lock(&mutex_);
    sink_ = std::move(sink);
}

void ApplicationLog::startRun()
{
    trimApplicationLog();
    ApplicationLog* log = instance();
    log->reopenIfExists();
    log->writeRunSeparator();
}

void logMessage(const QString& text)
{
    ApplicationLog::instance()->writeMessage(text);
}

void logVerbose(const QString& text)
{
    ApplicationLog* log = ApplicationLog::instance();
    if (log->level() >= 1)
        log->writeMessage(text);
}

void logToSystemLog(const QString& text)
{
    platform::writeSystemLog(text.toUtf8());
}

bool trimApplicationLog(const QString& path)
{
    if (path.isEmpty() || !QFile::exists(path))
        return false;
    QString skipped;
    const int fd = openRegularFile(path, O_RDWR, &skipped);
    if (fd < 0)
        return false;
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    const QByteArray content = file.readAll();
    file.close();

    const QByteArray sep = separator();
    QList<int> hits;
    for (int at = content.indexOf(sep); at >= 0; at = content.indexOf(sep, at + 1))
        hits.append(at);
    if (hits.size() < 5)
        return false;

    // Keep the last four runs; the file then begins with their first separator.
    // Written aside and renamed so that a failure leaves the old file whole.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    const QByteArray kept = content.mid(hits.at(hits.size() - 4));
    if (out.write(kept) != kept.size()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

void trimApplicationLog()
{
    const QString path = ApplicationLog::logFilePath();
    if (!trimApplicationLog(path))
        return;
    // The rename left an open stream on the old file: follow the new one.
    if (ApplicationLog* log = g_instance.load())
        log->reopenAfterTrim();
}

void silentQtMessageHandler(QtMsgType, const QMessageLogContext&, const QString&) {}
