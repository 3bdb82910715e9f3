#pragma once

#include <atomic>

#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>

// What the verification checks, copied from the library when it starts, so the library
// can change on the main thread while the check runs.
struct VerifySnapshot
{
    QString factoryFolder;
    QString userFolder;
    QString manifestPath;
    QSet<QString> keys;
    QStringList filePaths; // absolute paths of the entries' files, in key order
};

// Checks the manifest against the preset folders on a thread of its own: a factory
// preset missing from the library or an entry whose file is gone removes the manifest so
// that the library is rebuilt; a user file that is not in the library asks for a scan.
class VerifyManifestThread : public QThread
{
public:
    VerifyManifestThread(VerifySnapshot snapshot, QObject* parent);
    ~VerifyManifestThread() override;

    // Read on the main thread after finished() has been delivered there.
    bool manifestInvalid() const { return manifestInvalid_.load(); }
    bool importPending() const { return importPending_.load(); }

protected:
    void run() override;

private:
    const VerifySnapshot snapshot_;
    std::atomic<bool> manifestInvalid_{false};
    std::atomic<bool> importPending_{false};
};
