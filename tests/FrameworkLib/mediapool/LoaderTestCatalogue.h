#pragma once

#include "FrameworkLib/db/DBIdProvider.h"
#include "FrameworkLib/db/DBThread.h"
#include "FrameworkLib/db/Database.h"
#include "FrameworkLib/mediapool/MediaItemsPoolLoader.h"

#include "common/TestUtils.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace loadertest {

// The edit id of fixture item n.
inline QUuid editId(int n)
{
    return QUuid(uint(n), 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
}

// Both catalogue files made by their schema scripts in a temporary folder, filled through
// the files' own connections on the test thread, and a loader on a started loading
// thread. Requests run on that thread while the test waits; receivers connected by the
// test run there too.
class LoaderCatalogue
{
public:
    LoaderCatalogue() : main_(QStringLiteral("loader_main")), extra_(QStringLiteral("loader_extra"))
    {
        main_.setPath(dir_.filePath(QStringLiteral("main.db")));
        main_.setInitScript(QStringLiteral(":/sql/main_init.sql"));
        main_.setPreloadScript(QStringLiteral(":/sql/main_preload.sql"));
        main_.setStepScriptPattern(QStringLiteral(":/sql/main_step_%1.sql"));
        extra_.setPath(dir_.filePath(QStringLiteral("extra.db")));
        extra_.setInitScript(QStringLiteral(":/sql/extra_init.sql"));
        extra_.setPreloadScript(QStringLiteral(":/sql/extra_preload.sql"));
        extra_.setStepScriptPattern(QStringLiteral(":/sql/extra_step_%1.sql"));
        EXPECT_TRUE(main_.init(false));
        EXPECT_TRUE(extra_.init(false));
    }
    ~LoaderCatalogue() { stop(); }
    LoaderCatalogue(const LoaderCatalogue&) = delete;
    LoaderCatalogue& operator=(const LoaderCatalogue&) = delete;

    bool exec(const QString& sql, bool extra = false)
    {
        QSqlQuery q(extra ? extra_.dbConnection() : main_.dbConnection());
        const bool ok = q.exec(sql);
        EXPECT_TRUE(ok) << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return ok;
    }
    // The rows of a select on the main file (or the second), fields joined by "|".
    QStringList rows(const QString& sql, const std::function<void(QSqlQuery&)>& bind = {}, bool extra = false)
    {
        QSqlQuery q(extra ? extra_.dbConnection() : main_.dbConnection());
        QStringList out;
        if (!q.prepare(sql)) {
            out << QStringLiteral("<error: %1>").arg(q.lastError().text());
            return out;
        }
        if (bind)
            bind(q);
        if (!q.exec()) {
            out << QStringLiteral("<error: %1>").arg(q.lastError().text());
            return out;
        }
        while (q.next()) {
            QStringList fields;
            for (int i = 0; i < q.record().count(); ++i)
                fields << q.value(i).toString();
            out << fields.join(QLatin1Char('|'));
        }
        return out;
    }

    void folder(int id, const QString& path)
    {
        QSqlQuery q(main_.dbConnection());
        q.prepare(QStringLiteral("INSERT INTO Folders (Id, Path) VALUES (?, ?)"));
        q.addBindValue(id);
        q.addBindValue(path);
        EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }
    // Item n: media file n (unless file names another one) with edit n filed in folder.
    void item(int n, int folderId, const QString& fileName, const QString& virtualFileId = QString(),
              bool deleted = false, int file = 0, const QString& hash = QString())
    {
        const int fileId = file ? file : n;
        if (!file) {
            exec(QStringLiteral("INSERT INTO MediaFiles (Id, FileName, FileType, LastModified, Hash, MiniHash, "
                                "FileSize) VALUES (%1, '%2', 1, '2024-01-01T00:00:00.000Z', '%3', 7, 10)")
                     .arg(fileId)
                     .arg(fileName, hash.isEmpty() ? QUuid(uint(n), 0, 0, 0, 0, 0, 0, 0, 0, 0, 2).toString() : hash));
            exec(QStringLiteral("INSERT INTO Media (Id, MediaFileId) VALUES (%1, %1)").arg(fileId));
        }
        const QString edit = editId(n).toString();
        exec(QStringLiteral("INSERT INTO Edits (Id, Master, VirtualFileId, Deleted, Validity, HasEdits, "
                            "UncroppedWidth, UncroppedHeight, Width, Height, MediaFileId, SearchId) VALUES ('%1', "
                            "'%1', '%2', %3, 0, 0, 100, 100, 100, 100, %4, %5)")
                 .arg(edit, virtualFileId)
                 .arg(deleted ? 1 : 0)
                 .arg(fileId)
                 .arg(n));
        exec(QStringLiteral("INSERT INTO RenderParams (EditId, Value) VALUES ('%1', '')").arg(edit));
        exec(QStringLiteral("INSERT INTO FolderEdits (EditId, FolderId, SeqNo) VALUES ('%1', %2, 0)")
                 .arg(edit)
                 .arg(folderId));
    }
    void virtualPath(int id, const QString& text)
    {
        QSqlQuery q(extra_.dbConnection());
        q.prepare(QStringLiteral("INSERT INTO VirtualPaths (Id, Path) VALUES (?, ?)"));
        q.addBindValue(id);
        q.addBindValue(text);
        EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }
    void file(int n, int pathId)
    {
        exec(QStringLiteral("INSERT INTO VirtualPathEdits (EditId, VirtualPathId, SeqNo) VALUES ('%1', %2, 0)")
                 .arg(editId(n).toString())
                 .arg(pathId));
    }

    // Starts the loading thread with its two connections and the loader on it.
    MediaItemsPoolLoader* start()
    {
        thread_ = main_.addThread(DBThread::Loading, QStringLiteral("MediaItemsPool"));
        thread_->attachExtraConnection(*extra_.connection(), QStringLiteral("MediaItemsPoolExtra"));
        loader_ = std::make_unique<MediaItemsPoolLoader>(thread_, ids_);
        loader_->moveToThread(thread_.get());
        thread_->start();
        onThread([] {}); // returns once the loop runs, the connections open
        return loader_.get();
    }
    // The loading thread with its two connections, not started, for a pool that brings its
    // own loader; stop ends it.
    std::shared_ptr<DBThread> loadingThread()
    {
        thread_ = main_.addThread(DBThread::Loading, QStringLiteral("MediaItemsPool"));
        thread_->attachExtraConnection(*extra_.connection(), QStringLiteral("MediaItemsPoolExtra"));
        return thread_;
    }
    // Runs f on the loading thread and waits for it.
    void onThread(const std::function<void()>& f)
    {
        QMetaObject::invokeMethod(loader_.get(), f, Qt::BlockingQueuedConnection);
    }
    void process(const MediaItemsRequestPtr& request)
    {
        onThread([&] { loader_->process(request); });
    }
    // From a receiver on the loading thread: a statement on the thread's main connection.
    bool execOnThread(const QString& sql)
    {
        return DBThread::executeStatement(thread_.get(), thread_->mainStatementCache(), sql, {}, {});
    }
    void stop()
    {
        if (thread_) {
            thread_->quitNow();
            thread_->wait();
        }
        loader_.reset();
        thread_.reset();
    }

    // The file of the main catalogue or the second one.
    QString filePath(bool extra = false) const
    {
        return dir_.filePath(extra ? QStringLiteral("extra.db") : QStringLiteral("main.db"));
    }
    MediaItemsPoolLoader* loader() const { return loader_.get(); }
    const std::shared_ptr<DBThread>& thread() const { return thread_; }
    DBIdProvider& ids() { return ids_; }

private:
    testutils::TempDir dir_;
    Database main_;
    Database extra_;
    DBIdProvider ids_;
    std::shared_ptr<DBThread> thread_;
    std::unique_ptr<MediaItemsPoolLoader> loader_;
};

} // namespace loadertest
