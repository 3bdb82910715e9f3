#include "platform/process/PackageDatabase.h"

#include "common/TestUtils.h"

#include <QFile>

#include <gtest/gtest.h>

using platform::process::PackageDatabase;

namespace {

// A small dpkg database: two packages' file lists and a status file with an
// installed, a removed and a multi-arch package.
struct FakeDpkg
{
    testutils::TempDir root;
    FakeDpkg()
    {
        root.writeFile("info/photoviewer.list", "/.\n/usr\n/usr/bin\n/usr/bin/photoviewer\n");
        root.writeFile("info/imaging-tools.list", "/.\n/bin\n/bin/convertpic\n/usr/share/doc/imaging-tools\n");
        root.writeFile("info/libpic1:amd64.list", "/usr/lib/x86_64-linux-gnu/libpic.so.1\n");
        root.writeFile("status",
                       "Package: oldviewer\nStatus: deinstall ok config-files\nVersion: 1.0\n\n"
                       "Package: photoviewer\nStatus: install ok installed\nArchitecture: amd64\n"
                       "Version: 3.1-2\nDescription: views\n photos\n\n"
                       "Package: imaging-tools\nStatus: install ok installed\nVersion: 1:0.9~rc1\n\n"
                       "Package: libpic1\nStatus: install ok installed\nVersion: 2.0\n");
    }
};

} // namespace

TEST(PackageDatabase, OwnerAndVersionOfProgramFiles)
{
    FakeDpkg dpkg;
    const PackageDatabase db(dpkg.root.path());
    struct Case
    {
        const char* path;
        const char* package;
        const char* version;
    };
    const Case cases[] = {
        {"/usr/bin/photoviewer", "photoviewer", "3.1-2"},
        {"/bin/photoviewer", "photoviewer", "3.1-2"}, // the other spelling on a merged /usr
        {"/usr/bin/convertpic", "imaging-tools", "1:0.9~rc1"}, // not the package of its own name
        {"/usr/lib/x86_64-linux-gnu/libpic.so.1", "libpic1", "2.0"}, // a multi-arch list
        {"/usr/bin/unlisted", "", ""},
        {"/home/me/bin/photoviewer", "", ""}, // outside the system folders
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const QString package = db.packageOwning(c.path);
        EXPECT_EQ(package, QString(c.package));
        EXPECT_EQ(db.versionOf(package), QString(c.version));
    }
    EXPECT_EQ(db.versionOf("oldviewer"), QString()); // removed, only its configuration left
    EXPECT_EQ(PackageDatabase(dpkg.root.filePath("missing")).packageOwning("/usr/bin/photoviewer"), QString());
}

TEST(PackageDatabase, ThisMachinesShell)
{
    if (!QFile::exists("/var/lib/dpkg/info/bash.list"))
        GTEST_SKIP() << "no dpkg database";
    const PackageDatabase db;
    EXPECT_EQ(db.packageOwning("/usr/bin/bash"), QStringLiteral("bash"));
    EXPECT_FALSE(db.versionOf("bash").isEmpty());
}
