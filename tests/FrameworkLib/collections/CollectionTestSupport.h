#pragma once

#include <memory>
#include <ostream>

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QStandardItem>
#include <QTemporaryDir>

#include "FrameworkLib/collections/CollectionManager.h"
#include "FrameworkLib/collections/CollectionsGridModel.h"
#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/settings/SharedSettings.h"
#include "FrameworkLib/virtualpaths/VirtualPathsPoolPrivate.h"

inline void PrintTo(const VirtualPath& p, std::ostream* os)
{
    *os << p.toString().toStdString();
}

namespace collectiontest {

inline VirtualPath coll(const QStringList& levels)
{
    return VirtualPath(VirtualPath::CollectionScheme, levels);
}

inline VirtualPath kw(const QStringList& levels)
{
    return VirtualPath(VirtualPath::KeywordScheme, levels);
}

inline CollectionPaths collectionPaths(const VirtualPathList& list)
{
    CollectionPaths out;
    for (const VirtualPath& p : list)
        out.insert(p);
    return out;
}

// Plays the media items pool: keeps every request for the test to finish.
class FakeSource : public VirtualPathRequestSource
{
public:
    struct Request
    {
        int kind;
        VirtualPathList paths;
        VirtualPathEditIds edits;
        QPointer<VirtualPathRequestTicket> ticket;
    };

    VirtualPathRequestTicket* deleteVirtualPath(const VirtualPath& p) override { return make(2, {p}); }
    VirtualPathRequestTicket* moveVirtualPath(const VirtualPath& a, const VirtualPath& b) override
    {
        return make(3, {a, b});
    }
    VirtualPathRequestTicket* copyVirtualPath(const VirtualPath& a, const VirtualPath& b, bool) override
    {
        return make(4, {a, b});
    }
    VirtualPathRequestTicket* fileVirtualPaths(const VirtualPathEditIds& edits) override
    {
        VirtualPathRequestTicket* t = make(5, edits.keys());
        t->setEditIds(edits);
        requests.last().edits = edits;
        return t;
    }
    VirtualPathRequestTicket* make(int kind, const VirtualPathList& paths)
    {
        auto* t = new VirtualPathRequestTicket(QUuid::createUuid(), kind, paths);
        requests.append({kind, paths, {}, t});
        return t;
    }

    // Finishes every open request; a delete reports the given edits as the ones that lost
    // its path.
    void finishAll(const VirtualPathEditIds& deletedEdits = {})
    {
        for (int round = 0; round < 4; ++round) {
            for (Request& r : requests) {
                if (!r.ticket)
                    continue;
                QPointer<VirtualPathRequestTicket> t = r.ticket;
                r.ticket = nullptr;
                if (r.kind == 2)
                    t->setEditIds(deletedEdits);
                emit t->done();
                delete t;
            }
            pump();
        }
    }

    QList<int> kinds() const
    {
        QList<int> out;
        for (const Request& r : requests)
            out << r.kind;
        return out;
    }

    static void pump()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::sendPostedEvents();
    }

    QList<Request> requests;
};

// A clean registry, a fake catalogue, a settings file and a data folder of its own, and a
// grid of images.
class ManagerFixture
{
public:
    ManagerFixture()
    {
        VirtualPathsPoolPrivate::resetForTesting();
        previousSettings_ = SharedSettings::filePath();
        SharedSettings::setFilePath(dir.filePath(QStringLiteral("settings.ini")));
    }
    ~ManagerFixture()
    {
        manager.reset();
        FakeSource::pump();
        for (auto& r : source->requests)
            delete r.ticket;
        grid.reset();
        VirtualPathsPoolPrivate::resetForTesting();
        SharedSettings::setFilePath(previousSettings_);
    }

    CollectionManager* make()
    {
        manager.reset();
        if (!grid)
            grid = std::make_unique<CollectionsGridModel>();
        manager.reset(new CollectionManager(dir.path(), grid.get()));
        manager->setParent(nullptr); // the test owns it
        manager->setConfirmation([this](int) { return confirm; });
        FakeSource::pump();
        return manager.get();
    }

    // Images, each holding the given collections.
    QModelIndexList addImages(const QList<VirtualPathList>& held)
    {
        if (!grid)
            grid = std::make_unique<CollectionsGridModel>();
        QModelIndexList out;
        for (const VirtualPathList& paths : held) {
            auto* item = new QStandardItem;
            item->setData(QVariant::fromValue(collectionPaths(paths)), CollectionsGridModel::CollectionsRole);
            item->setData(QUuid::createUuid(), CollectionsGridModel::EditIdRole);
            grid->appendRow(item);
            out << item->index();
        }
        return out;
    }

    CollectionPaths held(const QModelIndex& index) const
    {
        return index.data(CollectionsGridModel::CollectionsRole).value<CollectionPaths>();
    }

    QByteArray fileBytes() const
    {
        QFile f(dir.filePath(QStringLiteral("CollectionManager.json")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    std::shared_ptr<FakeSource> source = std::make_shared<FakeSource>();
    Service<VirtualPathRequestSource>::ScopedOverride installed{source};
    std::unique_ptr<CollectionsGridModel> grid;
    std::unique_ptr<CollectionManager> manager;
    bool confirm = true;

private:
    QString previousSettings_;
};

} // namespace collectiontest
