#pragma once

#include <QObject>
#include <QString>

// One mounted or remembered volume as the folder tree sees it: its root path and the
// state of its storage. The volume tracker keeps the flags current; until it exists the
// flags are set by whoever makes the object.
class VolumeInfo : public QObject
{
    Q_OBJECT
public:
    explicit VolumeInfo(const QString& rootPath = QString(), QObject* parent = nullptr)
        : QObject(parent), rootPath_(rootPath)
    {}

    // The mounted root when the storage is known, else the stored one.
    QString rootPath() const { return rootPath_; }
    bool isValid() const { return valid_; }
    bool isReady() const { return valid_ && ready_; }
    bool isReadOnly() const { return readOnly_; }

    void setRootPath(const QString& path) { rootPath_ = path; }
    void setValid(bool valid) { valid_ = valid; }
    void setReady(bool ready) { ready_ = ready; }
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }

private:
    QString rootPath_;
    bool valid_ = true;
    bool ready_ = true;
    bool readOnly_ = false;
};
