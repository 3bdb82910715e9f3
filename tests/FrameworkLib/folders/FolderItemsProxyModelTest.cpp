#include <gtest/gtest.h>

#include <memory>

#include "../collections/CollectionTestSupport.h"
#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/folders/FolderItemsModel.h"
#include "FrameworkLib/folders/FolderItemsProxyModel.h"
#include "FrameworkLib/folders/FolderMonitor.h"
#include "FrameworkLib/folders/FolderWritability.h"
#include "FrameworkLib/folders/VolumeInfo.h"

namespace {

using collectiontest::coll;

VirtualPath smart(const QStringList& levels)
{
    VirtualPath::Data data;
    data.kind = VirtualPath::Data::QueryData;
    data.prefix = QStringLiteral("?");
    data.value = QStringLiteral("q");
    return VirtualPath(VirtualPath::CollectionScheme, levels, data);
}

class FolderItemsProxyModelTest : public ::testing::Test, public collectiontest::ManagerFixture
{
protected:
    FolderItemsProxyModelTest()
    {
        auto o = std::make_shared<FolderModelLaunchOptions>();
        o->bits = FolderModelLaunchOptions::NoFolderScanner;
        noScanner = std::make_unique<Service<FolderModelLaunchOptions>::ScopedOverride>(o);
        setFolderWritabilityCheck([](const QString&) { return true; });
        make();
        model = std::make_unique<FolderItemsModel>();
        location = model->insertLocation(0, &volume);
        model->init(nullptr, &monitor);
        proxy = new FolderItemsProxyModel(model.get(), manager.get());
    }
    ~FolderItemsProxyModelTest() override
    {
        model.reset();
        setFolderWritabilityCheck({});
    }

    // Visible names below a proxy parent, depth first, indented per level.
    QStringList visible(const QModelIndex& parent = QModelIndex(), const QString& indent = QString()) const
    {
        QStringList out;
        for (int r = 0; r < proxy->rowCount(parent); ++r) {
            const QModelIndex i = proxy->index(r, 0, parent);
            out << indent + i.data(Qt::EditRole).toString();
            out << visible(i, indent + QStringLiteral(" "));
        }
        return out;
    }
    QStringList collectionNames() const
    {
        const QModelIndex header = proxy->index(proxy->rowCount() - 1, 0);
        QStringList out;
        for (int r = 0; r < proxy->rowCount(header); ++r)
            out << proxy->index(r, 0, header).data().toString();
        return out;
    }

    std::unique_ptr<Service<FolderModelLaunchOptions>::ScopedOverride> noScanner;
    VolumeInfo volume{QStringLiteral("/")};
    FolderMonitor monitor;
    std::unique_ptr<FolderItemsModel> model;
    FolderItemsProxyModel* proxy = nullptr; // owned by the model
    QModelIndex location;
};

TEST_F(FolderItemsProxyModelTest, MatchKeepsAncestorsAndDescendants)
{
    model->addFolderNode(location, QStringLiteral("/ph"));
    model->onFolderScanned(QStringLiteral("/ph"), {QStringLiteral("trip"), QStringLiteral("work")});
    model->onFolderScanned(QStringLiteral("/ph/trip"), {QStringLiteral("day1")});
    model->onFolderScanned(QStringLiteral("/ph/work"), {QStringLiteral("misc")});

    int resets = 0;
    QObject::connect(proxy, &QAbstractItemModel::layoutChanged, [&] { ++resets; });
    QObject::connect(proxy, &QAbstractItemModel::rowsRemoved, [&] { ++resets; });
    proxy->setFilterText(QStringLiteral("TRIP"));
    const QStringList shown = visible();
    EXPECT_TRUE(shown.contains(QStringLiteral(" ph")));
    EXPECT_TRUE(shown.contains(QStringLiteral("  trip")));
    EXPECT_TRUE(shown.contains(QStringLiteral("   day1")));
    EXPECT_FALSE(shown.contains(QStringLiteral("  work")));
    const int after = resets;
    EXPECT_GT(after, 0);
    proxy->setFilterText(QStringLiteral("TRIP"));
    EXPECT_EQ(resets, after) << "the same text must not filter again";
    EXPECT_EQ(proxy->filterText(), QStringLiteral("TRIP"));
}

TEST_F(FolderItemsProxyModelTest, QuickCollectionFirstOthersInSourceOrder)
{
    model->onCollectionAdded(coll({"Alpha"}));
    model->onCollectionAdded(smart({"Beta"}));
    model->onCollectionAdded(coll({"Gamma"}));
    model->onCollectionAdded(smart({"Delta"}));
    model->onCollectionAdded(coll({"Epsilon"}));
    EXPECT_EQ(collectionNames(), (QStringList{"Alpha", "Beta", "Delta", "Epsilon", "Gamma"}));

    manager->setQuickCollection(coll({"Gamma"}));
    EXPECT_EQ(collectionNames(), (QStringList{"Gamma", "Alpha", "Beta", "Delta", "Epsilon"}));
    manager->setQuickCollection(coll({"Epsilon"}));
    EXPECT_EQ(collectionNames(), (QStringList{"Epsilon", "Alpha", "Beta", "Delta", "Gamma"}));
}

} // namespace
