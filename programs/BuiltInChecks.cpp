// Checks of the running program's shell, run with --gtest: they look at the
// application object as the program built it, not at a test fixture.
#include "GenFilter/IHostAdapter.h"
#include "GenFilter/StandaloneHostApplication.h"

#include <QDir>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

StandaloneHostApplication* app()
{
    return qobject_cast<StandaloneHostApplication*>(QCoreApplication::instance());
}

} // namespace

TEST(BuiltInShell, RunsAsUnitCheckRunWithStandaloneAdapter)
{
    ASSERT_NE(app(), nullptr);
    ASSERT_NE(app()->hostAdapter(), nullptr);
    EXPECT_TRUE(app()->hostAdapter()->isRunningUnitChecks());
    EXPECT_EQ(app()->hostAdapter()->launchMode(), LaunchMode_Standalone);
    EXPECT_EQ(app()->startSlot(), StartSlot::UnitChecks);
}

TEST(BuiltInShell, StartUpNamedThreadAndCappedPool)
{
    EXPECT_EQ(QThread::currentThread()->objectName(), QStringLiteral("MAIN_THREAD"));
    EXPECT_LE(QThreadPool::globalInstance()->maxThreadCount(), 16);
}

TEST(BuiltInShell, NamesAndFolderPrefixes)
{
    EXPECT_EQ(QCoreApplication::organizationName(), QStringLiteral("Strovan Software"));
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("strovan5"));
    EXPECT_TRUE(BaseGraphicsApplication::appDataPath().endsWith(QDir::separator()));
    EXPECT_FALSE(QDir::searchPaths(QStringLiteral("UserData")).isEmpty());
    EXPECT_FALSE(QDir::searchPaths(QStringLiteral("AppData")).isEmpty());
}
