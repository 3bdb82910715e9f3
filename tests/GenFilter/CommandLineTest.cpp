#include "GenFilter/CommandLine.h"

#include <gtest/gtest.h>

TEST(CommandLine, SwitchesSetTheirMembersAndChooseTheStart)
{
    struct Case
    {
        QStringList args;
        bool ok;
        StartSlot slot;
        bool showUI;
        bool serverMode;
    };
    const Case cases[] = {
        {{}, true, StartSlot::Standalone, true, false},
        {{"-no-ui"}, true, StartSlot::Standalone, false, false},
        {{"-no-uix"}, true, StartSlot::Standalone, false, false}, // prefix match
        {{"-server:"}, false, StartSlot::Quit, true, false},
        {{"-clientpid:12a"}, false, StartSlot::Quit, true, false},
        {{"-clientpid:"}, false, StartSlot::Quit, true, false},
        {{"-clientpid:-1"}, false, StartSlot::Quit, true, false},
        {{"-clientpid:99999999999"}, false, StartSlot::Quit, true, false},
        {{"-server:abc"}, true, StartSlot::Server, false, true},
        {{"-server:abc", "-launchmode:standalone"}, true, StartSlot::Standalone, false, false},
        {{"-bulk=x", "-launchmode:PlugIn"}, true, StartSlot::Server, false, true},
        {{"--gtest_filter=A.*"}, true, StartSlot::UnitChecks, true, false},
        {{"--gtest", "-server:s"}, true, StartSlot::Server, false, true},
        {{"--importCameraProfiles=/a%20b"}, true, StartSlot::CameraProfileImport, true, false},
        {{"-bulk=a|b|c|d"}, true, StartSlot::Standalone, false, false},
    };
    for (const Case& c : cases) {
        const CommandLineResult r = parseCommandLineArguments(c.args);
        SCOPED_TRACE(c.args.join(' ').toStdString());
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(chooseStartSlot(r), c.slot);
        EXPECT_EQ(r.options.showUI, c.showUI);
        EXPECT_EQ(r.options.serverMode, c.serverMode);
        if (!c.ok) {
            EXPECT_FALSE(r.error.isEmpty()) << "a bad command line must say what is wrong";
        }
    }
}

TEST(CommandLine, ValuesRunOptionsSkipsAndFiles)
{
    const CommandLineResult r
        = parseCommandLineArguments({"-no-file-reconciler", "-no-folder-scanner", "-show-db-folders", "--dcpdir=/d%20p",
                                     "--lensdir=/l", "--cameraProfileOutputDir=/o%20x", "-server:name%20kept",
                                     "-clientpid:42", "-NSDocumentRevisionsDebugMode", "-no-ui", "a.jpg", "-unknown"});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.options.runOptions, 7);
    EXPECT_EQ(r.options.dcpDir, QStringLiteral("/d p"));
    EXPECT_EQ(r.options.lensDir, QStringLiteral("/l"));
    EXPECT_EQ(r.options.profileOutputDir, QStringLiteral("/o x"));
    EXPECT_EQ(r.options.serverName, QStringLiteral("name%20kept"));
    EXPECT_EQ(r.options.clientPid, 42);
    // -no-ui was the skipped value, so only -server: cleared the window.
    EXPECT_EQ(r.options.fileCandidates, (QStringList{"a.jpg", "-unknown"}));

    const CommandLineResult bulk = parseCommandLineArguments({"-bulk=x"});
    EXPECT_EQ(bulk.options.launchModeText, QStringLiteral("external"));
    EXPECT_EQ(bulk.options.bulkArgument, QStringLiteral("-bulk=x"));
}

TEST(CommandLine, LaunchModeText)
{
    EXPECT_EQ(launchModeFromText(QStringLiteral("standalone")), 1);
    EXPECT_EQ(launchModeFromText(QStringLiteral("ExTeRnal")), 2);
    EXPECT_EQ(launchModeFromText(QString()), 0);
    EXPECT_EQ(parseCommandLineArguments({"-launchmode:External"}).options.launchModeText, QStringLiteral("External"));
}
