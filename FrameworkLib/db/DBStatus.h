#pragma once

#include <QObject>

// The catalogue manager's start and stop state as bits that are only ever added.
class DBStatus : public QObject
{
    Q_OBJECT
public:
    enum Bits
    {
        InitStarted = 0x1,
        InitDone = 0x2,
        MainCreated = 0x4,
        ExtraCreated = 0x8,
        ShutdownStarted = 0x1000,
        ShutdownDone = 0x2000
    };

    explicit DBStatus(QObject* parent = nullptr) : QObject(parent) {}

    int status() const { return status_; }
    // Emit statusChanged only when the value changes.
    void setStatus(int status);
    void addStatus(int bits);

signals:
    void statusChanged(int status);

private:
    int status_ = 0;
};
