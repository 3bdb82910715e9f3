#include "GenFilter/StandaloneHostAdapter.h"
#include "FrameworkLib/core/SettingsKeys.h"
#include "GenFilter/Launcher.h"

#include "FrameworkLib/settings/SharedSettings.h"
#include "common/TestUtils.h"
#include "platform/process/ProcessInfo.h"

#include <gtest/gtest.h>

namespace {

class FakeParent : public platform::process::ParentInfo
{
public:
    FakeParent(qint64 pid, QString path, QString version = QString())
        : pid_(pid), path_(std::move(path)), version_(std::move(version))
    {}
    qint64 parentPid() const override { return pid_; }
    QString executablePath(qint64) const override { return path_; }
    QString version(qint64) const override { return version_; }

private:
    qint64 pid_;
    QString path_;
    QString version_;
};

class StandaloneHostAdapterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previous_ = SharedSettings::filePath();
        SharedSettings::setFilePath(tmp_.filePath("SharedSettings.ini"));
    }
    void TearDown() override { SharedSettings::setFilePath(previous_); }

    void setList(const QString& key, const QStringList& values)
    {
        SharedSettings settings;
        settings.setValue(QStringLiteral("FilterDialog/") + key, values);
    }

    testutils::TempDir tmp_;
    QString previous_;
};

} // namespace

TEST_F(StandaloneHostAdapterTest, LaunchModeDetectionTable)
{
    setList(SettingsKeys::ExternalEditorHosts, {"photoviewer", "/opt/Organiser Bridge.app", "gdb", "filer"});
    struct Case
    {
        const char* parent;
        QStringList externalOverrides;
        QStringList standaloneOverrides;
        int mode;
        const char* hostPath;
    };
    const Case cases[] = {
        {"", {}, {}, 1, ""}, // no parent information
        {"/usr/bin/bash", {}, {}, 1, ""}, // not a listed host
        {"/usr/bin/photoviewer", {}, {}, 2, "/usr/bin/photoviewer"},
        {"/usr/bin/photoviewer", {}, {"photoviewer"}, 1, "/usr/bin/photoviewer"},
        {"/usr/bin/photoviewer", {}, {"PhotoViewer"}, 2, "/usr/bin/photoviewer"}, // case matters
        {"/opt/Organiser Bridge.app", {}, {}, 1, "/opt/Organiser Bridge.app"}, // a launcher
        {"/opt/Organiser Bridge.app", {"Organiser Bridge"}, {}, 2, "/opt/Organiser Bridge.app"},
        {"/usr/bin/gdb", {}, {}, 1, "/usr/bin/gdb"}, // development tools always run standalone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parent);
        setList(SettingsKeys::ExternalEditorOverrides, c.externalOverrides);
        setList(SettingsKeys::StandaloneOverrides, c.standaloneOverrides);
        const FakeParent parent(QString(c.parent).isEmpty() ? 0 : 4242, QString(c.parent));
        StandaloneHostAdapter adapter(0, false, parent);
        EXPECT_EQ(adapter.launchMode(), c.mode);
        EXPECT_EQ(adapter.isStandalone(), c.mode == 1);
        EXPECT_EQ(adapter.hostPath(), QString(c.hostPath));
    }
}

TEST_F(StandaloneHostAdapterTest, StatedModeSkipsDetectionAndFixedAnswers)
{
    setList(SettingsKeys::ExternalEditorHosts, {"photoviewer"});
    const FakeParent parent(4242, "/usr/bin/photoviewer", "3.1");
    StandaloneHostAdapter external(2, false, parent);
    EXPECT_EQ(external.launchMode(), 2);
    EXPECT_TRUE(external.hostPath().isEmpty());
    EXPECT_TRUE(external.hostNameAndVersion().isEmpty());

    StandaloneHostAdapter detected(0, false, parent);
    EXPECT_EQ(detected.hostNameAndVersion(), QStringLiteral("photoviewer 3.1"));

    int space = -1;
    quint16 c[4] = {1, 2, 3, 4};
    external.foregroundColor(space, c);
    EXPECT_EQ(space, 0);
    EXPECT_EQ(c[0], 170);
    EXPECT_EQ(c[3], 4); // left as the caller set it
    EXPECT_EQ(external.documentArea(), IntRect());
}

TEST(StandaloneHostAdapterNames, HostNameAndVersion)
{
    struct Case
    {
        const char* program;
        const char* version;
        const char* described;
    };
    const Case cases[] = {
        {"/usr/bin/lightroom-classic", "12.1", "LR 12.1"},
        {"/opt/aperture/Aperture", "3.6", "Aperture 3.6"},
        {"/usr/bin/photoshop", "24.0", "PS 24.0"},
        {"/usr/bin/photoshop-elements", "2023", "PSE 2023"},
        {"/usr/bin/photoviewer", "3.1-2", "photoviewer 3.1-2"},
        {"/usr/bin/photoviewer", "", ""}, // no package, no version: nothing
        {"", "1.0", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const FakeParent parent(4242, c.program, c.version);
        EXPECT_EQ(StandaloneHostAdapter::describeApplication(4242, parent), QString(c.described));
    }
}

TEST(StandaloneHostAdapterNames, ApplicationNameAndLaunchers)
{
    EXPECT_EQ(StandaloneHostAdapter::applicationNameFromPath("/Applications/Foo Bar.app"), QStringLiteral("Foo Bar"));
    // The ending is matched literally: any character before "app" is no dot.
    EXPECT_EQ(StandaloneHostAdapter::applicationNameFromPath("/opt/Foo Bapp"), QStringLiteral("Foo Bapp"));
    EXPECT_EQ(StandaloneHostAdapter::applicationNameFromPath(""), QString());
    StandaloneHostAdapter adapter(1, false);
    EXPECT_TRUE(adapter.isLauncherApplication("my kdesk tool"));
    EXPECT_FALSE(adapter.isLauncherApplication(""));
}

TEST(Launchers, ModeToLauncher)
{
    struct Case
    {
        int mode;
        int code;
    };
    for (const Case& c : {Case{1, 1}, Case{2, 3}, Case{3, 4}, Case{0, 2}, Case{4, 2}, Case{-7, 2}})
        EXPECT_EQ(createLauncherForMode(c.mode)->launcherCode(), c.code) << c.mode;
    EXPECT_EQ(createLauncher(nullptr)->launcherCode(), 2);
}
