#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/mediaitems/ProductFilterHooks.h"
#include "FrameworkLib/render/ProductPipelineFactories.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "FrameworkLib/settings/ParameterRegistry.h"
#include "GenFilter/BaseGraphicsApplication.h"
#include "GenFilter/GeneralFilter.h"
#include "common/TestUtils.h"

namespace {

// Keeps the "User Folder" setting and puts it back.
struct UserFolderScope
{
    QString saved = BaseGraphicsApplication::userFolder();
    ~UserFolderScope() { BaseGraphicsApplication::setUserFolder(saved); }
};

// What a general filter installs for the process, put back after each test.
struct ProcessState
{
    ParameterRegistry::ScopedOverride registry;
    Service<ProductFilterHooks>::ScopedOverride hooks{nullptr};
    Service<ProductPipelineFactories>::ScopedOverride pipelines{nullptr};
};

} // namespace

TEST(GeneralFilter, PublishesItselfAndDeclaresTheProduct)
{
    ProcessState state;
    ASSERT_EQ(GeneralFilter::current(), nullptr);
    {
        GeneralFilter general(0);
        EXPECT_EQ(GeneralFilter::current(), &general);
        EXPECT_TRUE(ParameterRegistry::isDefined(paramKey("CFex")));
        EXPECT_EQ(general.filter()->creationIdentifier(), 0);
        EXPECT_EQ(general.eventName(), QStringLiteral("Strovan 5 Kessrow_Vane"));
        EXPECT_EQ(general.currentHostOutputMode(MediaParams()), 4);
        EXPECT_NE(ProductPipelineFactories::makeProductPipeline(), nullptr);
        EXPECT_EQ(ProductFilterHooks::valueDisplayText(paramKey("FiMO"), paramKey("e4bw")),
                  QStringLiteral("Black & White"));

        // The factory-preset import: a second filter is current for its lifetime, then the
        // saved one is put back.
        GeneralFilter* saved = GeneralFilter::current();
        {
            GeneralFilter factory(200);
            EXPECT_EQ(GeneralFilter::current(), &factory);
            EXPECT_EQ(factory.filter()->creationIdentifier(), 200);
        }
        EXPECT_EQ(GeneralFilter::current(), nullptr);
        GeneralFilter::setCurrent(saved);
        EXPECT_EQ(GeneralFilter::current(), &general);
    }
    EXPECT_EQ(GeneralFilter::current(), nullptr);
    destroyGeneralFilter(nullptr);
}

TEST(GeneralFilter, DestroyingAnOlderFilterLeavesTheCurrentOne)
{
    ProcessState state;
    auto first = std::make_unique<GeneralFilter>(0);
    GeneralFilter second(0);
    first.reset();
    EXPECT_EQ(GeneralFilter::current(), &second);
}

TEST(GeneralFilter, UserDataFolder)
{
    ProcessState state;
    UserFolderScope scope;
    testutils::TempDir dir;
    BaseGraphicsApplication::setUserFolder(dir.path());
    GeneralFilter general(0);
    const QString folder = general.userDataFolder();
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(folder.startsWith(QDir(dir.path()).absolutePath() + QLatin1Char('/')));

    // A folder that cannot be made is no folder, not the bare user folder.
    const QString blocker = dir.writeFile(QStringLiteral("file"), "x");
    BaseGraphicsApplication::setUserFolder(blocker);
    EXPECT_EQ(general.userDataFolder(), QString());
}
