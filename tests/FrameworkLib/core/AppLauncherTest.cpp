#include "FrameworkLib/core/AppLauncher.h"

#include "common/TestUtils.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QPointer>

namespace {

bool waitFor(const std::function<bool()>& condition)
{
    QDeadlineTimer deadline(20000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

QStringList linesOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

TEST(AppLauncherTest, OpensEveryFileAsAnArgumentAndDeletesItself)
{
    testutils::TempDir dir;
    const QString record = dir.filePath("opened.txt");
    // The "application" records its argument, one per start.
    const QString app = dir.writeFile("viewer.sh", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + record.toUtf8() + "\"\n");
    QFile::setPermissions(app, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QPointer<AppLauncher> launcher = new AppLauncher;
    launcher->setInterval(20);
    // A name with shell syntax stays one argument.
    const QStringList files
        = {dir.filePath("one.jpg"), dir.filePath("two; touch hacked.jpg"), dir.filePath("three.jpg")};
    launcher->launch(app, files);
    launcher->launch(app, {dir.filePath("other.jpg")}); // ignored while running
    ASSERT_TRUE(waitFor([&] { return launcher.isNull(); }));
    ASSERT_TRUE(waitFor([&] { return linesOf(record).size() == 3; }));
    QStringList opened = linesOf(record);
    opened.sort();
    QStringList expected = files;
    expected.sort();
    EXPECT_EQ(opened, expected);
    EXPECT_FALSE(QFile::exists(dir.filePath("hacked.jpg")));
}

TEST(AppLauncherTest, EmptyListsRelativeProgramsAndMissingProgramsDoNoHarm)
{
    testutils::TempDir dir;
    {
        AppLauncher launcher;
        launcher.launch(QStringLiteral("/bin/true"), {});
        launcher.launch(QStringLiteral("true"), {dir.filePath("a.jpg")});
        QCoreApplication::processEvents();
    }
    QPointer<AppLauncher> missing = new AppLauncher;
    missing->setInterval(1);
    missing->launch(dir.filePath("no-such-program"), {dir.filePath("a.jpg"), dir.filePath("b.jpg")});
    EXPECT_TRUE(waitFor([&] { return missing.isNull(); }));
}
