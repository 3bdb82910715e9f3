#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <atomic>
#include <cstdio>
#include <functional>

// Receives a failed internal check: file, line, function, message (may be
// null), result (may be null). Never empty once installed.
using AssertionHandler
    = std::function<void(const char* file, unsigned int line, const char* function, const char* message, int* result)>;

// The program's one diagnostic text channel: every line goes to the system log
// and, when the user asked for it by creating the file, to "strovan.log" in the
// home folder. Also holds the replaceable assertion handler and the verbose level.
class ApplicationLog
{
public:
    // The process-wide log, created on first use and never destroyed.
    static ApplicationLog* instance();
    // $HOME/strovan.log; empty when HOME is not set.
    static QString logFilePath();

    // A log that appends to filePath when that file already exists (a missing
    // file is not created). The process-wide object uses logFilePath().
    explicit ApplicationLog(const QString& filePath);
    ~ApplicationLog();
    ApplicationLog(const ApplicationLog&) = delete;
    ApplicationLog& operator=(const ApplicationLog&) = delete;

    // One line: time prefix, text, line feed. Lines from several threads never
    // interleave; one line is one system-log entry.
    void writeLine(const char* utf8Text);
    // The current thread's name and ":" (when it has one), then the text.
    void writeMessage(const QString& text);
    // The line of 109 equals signs that starts a run; trimming counts runs by it.
    void writeRunSeparator();

    // Opens the file for appending when it was missing at creation and exists now.
    void reopenIfExists();
    bool hasFile() const;
    // Follows the file to its new inode after trimming replaced it.
    void reopenAfterTrim();

    void raiseLevel(int n);
    int level() const { return level_.load(); }

    AssertionHandler setAssertionHandler(AssertionHandler handler);
    void assertFailed(const char* file, unsigned int line, const char* function, const char* message, int* result);

    // Where the system-log copy of each line goes (tests capture it).
    using SystemLogSink = std::function<void(const QByteArray&)>;
    void setSystemLogSink(SystemLogSink sink);

    // Start of a run, called once by the program entry before the build line:
    // trims the file to its last runs and writes the separator of this run.
    static void startRun();

    // "[HH:MM:SS.mmm] ": exactly 15 characters, milliseconds truncated from the
    // microseconds.
    static QByteArray timePrefix(int hour, int minute, int second, long microseconds);
    static QByteArray currentTimePrefix();

    static const int kSeparatorLength = 109;

private:
    void reopenLocked(bool force);

    const QString filePath_;
    mutable QMutex mutex_; // guards file_, sink_ and handler_; held for a whole line
    FILE* file_ = nullptr;
    bool skippedReported_ = false; // a path that is no regular file is reported once
    SystemLogSink sink_;
    AssertionHandler handler_;
    std::atomic<int> level_{0};
};

// Writes one line to the application log from any thread.
void logMessage(const QString& text);
// Like logMessage, only when the verbose level is 1 or more.
void logVerbose(const QString& text);
// The text alone to the system log: no time prefix, no file.
void logToSystemLog(const QString& text);

// Cuts the log file at path back to its last four runs when it holds five or
// more separators; the rewrite goes through a temporary file and a rename.
// Returns true when the file was rewritten.
bool trimApplicationLog(const QString& path);
// The same for the process-wide log file.
void trimApplicationLog();

// A Qt message handler that discards everything: Qt's own messages are not
// part of the application log.
void silentQtMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text);
