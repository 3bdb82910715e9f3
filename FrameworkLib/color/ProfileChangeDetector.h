#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

// Tells once per run whether a profile store changed since the previous run: the main
// database's checksum and the names and modification times of the profile files in the
// user's folder, compared with what the application settings remember under a group.
//
// check() only compares; commit() stores what the check saw, and is called once the
// consumer has handled the change (emptied its caches), so a run that stops before that
// finds the change again next time.
class ProfileChangeDetector : public QObject
{
    Q_OBJECT
public:
    explicit ProfileChangeDetector(QObject* parent = nullptr);

    void check(const QString& group, const QByteArray& checksum, const QString& folder, const QStringList& patterns);
    // Remembers the state of the last check in the settings; nothing before a check.
    void commit();

    bool isCheckDone() const { return checkDone_; }
    bool isChangeFound() const { return changeFound_; }

private:
    bool checkDone_ = false;
    bool changeFound_ = false;
    bool pending_ = false;
    QString group_;
    QByteArray checksum_;
    QMap<QString, QDateTime> present_;
};
