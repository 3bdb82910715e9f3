#pragma once

#include "FrameworkLib/db/DBManager.h"
#include "common/TestUtils.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <gtest/gtest.h>

namespace diagtest {

// A temporary application-data folder (XDG data home) for the length of a test.
class DataHome
{
public:
    DataHome() : old_(qgetenv("XDG_DATA_HOME")), had_(qEnvironmentVariableIsSet("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir_.path()));
    }
    ~DataHome()
    {
        if (DBManager::exists())
            DBManager::shutdown();
        if (had_)
            qputenv("XDG_DATA_HOME", old_);
        else
            qunsetenv("XDG_DATA_HOME");
    }
    DataHome(const DataHome&) = delete;
    DataHome& operator=(const DataHome&) = delete;

    QString path() const { return dir_.path(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }
    QString mainPath() const { return dir_.filePath(QStringLiteral("db/strovan.db")); }
    QString extraPath() const { return dir_.filePath(QStringLiteral("db/extra.db")); }
    void writeOptions(const QByteArray& ini) const { dir_.writeFile(QStringLiteral("tests.config"), ini); }

private:
    testutils::TempDir dir_;
    QByteArray old_;
    bool had_;
};

// The application's default settings store (a default-constructed QSettings) redirected
// into a temporary folder, under names of its own, for the length of a test: what the test
// writes there never reaches the user's settings.
class UserSettingsHome
{
public:
    UserSettingsHome()
        : oldConfig_(qgetenv("XDG_CONFIG_HOME")), hadConfig_(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")),
          oldOrg_(QCoreApplication::organizationName()), oldApp_(QCoreApplication::applicationName())
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.path()));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
        QCoreApplication::setOrganizationName(QStringLiteral("DiagnosticsTest"));
        QCoreApplication::setApplicationName(QStringLiteral("UserSettings"));
    }
    ~UserSettingsHome()
    {
        QCoreApplication::setOrganizationName(oldOrg_);
        QCoreApplication::setApplicationName(oldApp_);
        if (hadConfig_)
            qputenv("XDG_CONFIG_HOME", oldConfig_);
        else
            qunsetenv("XDG_CONFIG_HOME");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    }
    UserSettingsHome(const UserSettingsHome&) = delete;
    UserSettingsHome& operator=(const UserSettingsHome&) = delete;

    // The bookmarked root folders as the volume manager keeps them.
    void setBookmarks(const QStringList& roots) const
    {
        QSettings settings;
        if (!settings.fileName().startsWith(dir_.path() + QLatin1Char('/'))) {
            ADD_FAILURE() << "the settings store is not redirected: " << settings.fileName().toStdString();
            return;
        }
        settings.setValue(QStringLiteral("VolumeManager/RootFolders"), roots);
        settings.sync();
    }

private:
    testutils::TempDir dir_;
    QByteArray oldConfig_;
    bool hadConfig_;
    QString oldOrg_, oldApp_;
};

// A connection of its own to a catalogue file, removed with the object.
class RawCatalogue
{
public:
    explicit RawCatalogue(const QString& path)
        : name_(QStringLiteral("raw-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        db.open();
    }
    ~RawCatalogue()
    {
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
    }
    RawCatalogue(const RawCatalogue&) = delete;
    RawCatalogue& operator=(const RawCatalogue&) = delete;

    QSqlDatabase db() const { return QSqlDatabase::database(name_, false); }

    void exec(const QString& sql) const
    {
        QSqlQuery q(db());
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }
    qint64 count(const QString& sql) const
    {
        QSqlQuery q(db());
        return q.exec(sql) && q.next() ? q.value(0).toLongLong() : -1;
    }

    // One item: a folder row (made once per path), its file, media, edit and parameters.
    // master empty: the item is its own master. Returns the edit id.
    QString addItem(const QString& folder, const QString& fileName, bool deleted, const QString& master = QString(),
                    const QString& sidecarTime = QString())
    {
        ++n_;
        const QString id = QUuid::createUuid().toString();
        exec(QStringLiteral("INSERT OR IGNORE INTO Folders (Path) VALUES ('%1')").arg(folder));
        exec(QStringLiteral("INSERT INTO MediaFiles (Id, FileName, FileType, LastModified, SidecarLastModified, Hash) "
                            "VALUES (%1, '%2', 3, '2021-03-04T05:06:07.000Z', %3, '%4')")
                 .arg(n_)
                 .arg(fileName, sidecarTime.isEmpty() ? QStringLiteral("NULL") : QLatin1Char('\'') + sidecarTime + '\'',
                      QUuid::createUuid().toString()));
        exec(QStringLiteral("INSERT INTO Media (Id, MediaFileId, CachedAttributes) VALUES (%1, %1, '')").arg(n_));
        exec(QStringLiteral("INSERT INTO Edits VALUES ('%1', '%2', NULL, %3, 0, 0, NULL, NULL, 8, 8, 8, 8, %4, %4, '', "
                            "'')")
                 .arg(id, master.isEmpty() ? id : master)
                 .arg(deleted ? 1 : 0)
                 .arg(n_));
        exec(QStringLiteral("INSERT INTO FolderEdits VALUES ('%1', (SELECT Id FROM Folders WHERE Path = '%2'), 0)")
                 .arg(id, folder));
        exec(QStringLiteral("INSERT INTO RenderParams (EditId, Value) VALUES ('%1', '')").arg(id));
        return id;
    }

private:
    QString name_;
    int n_ = 1000;
};

// Opens and closes the catalogue once in the current data folder, so both files exist.
inline void makeCatalogue()
{
    ASSERT_TRUE(DBManager::init(DBInitNoPool));
    DBManager::shutdown();
}

} // namespace diagtest
