// Real LUT files through both forms: every LUT of the fixture folder whose name does not
// start with "bad" loads and comes back unchanged through a text and a binary write and
// read; the "bad" ones fail to load. Also writes the binary form beside every LUT of a
// folder, as the LUT import does.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "FrameworkLib/color/CubeLUT.h"
#include "FrameworkLib/core/ApplicationLog.h"
#include "common/TestUtils.h"

namespace {

// The first "Lut%1<suffix>" that does not exist in folder, counting from number.
QString freeName(const QDir& folder, int& number, const QString& suffix)
{
    for (;; ++number) {
        const QString path = folder.filePath(QStringLiteral("Lut%1").arg(number) + suffix);
        if (!QFileInfo::exists(path))
            return path;
    }
}

} // namespace

TEST(CubeLUTReadWrite, ReadAndWriteLUT)
{
    const QDir luts(testutils::dataPath(QStringLiteral("luts")));
    ASSERT_TRUE(luts.exists());
    const QFileInfoList files = luts.entryInfoList({QStringLiteral("*.cube")}, QDir::Files);
    EXPECT_NE(files.count(), 0);

    const testutils::TempDir temp;
    const QDir tempDir(temp.path());
    // An existing name in the way must be skipped, never overwritten.
    const QString blocker = temp.writeFile(QStringLiteral("Lut1"), "keep");

    qint64 textRead = 0, textWrite = 0, binaryRead = 0, binaryWrite = 0;
    int counted = 0, bad = 0;
    QElapsedTimer timer;
    for (const QFileInfo& file : files) {
        logMessage(QStringLiteral("Working on %1").arg(file.absoluteFilePath()));
        CubeLUT lut;
        timer.start();
        lut.readCube(file.absoluteFilePath());
        textRead += timer.elapsed();
        if (file.fileName().startsWith(QLatin1String("bad"))) {
            EXPECT_NE(CubeLUT::OK, lut.getState()) << file.fileName().toStdString();
            ++bad;
            continue;
        }
        EXPECT_EQ(CubeLUT::OK, lut.getState()) << file.fileName().toStdString();
        ++counted;
        if (!lut.isOK())
            continue;

        int number = 1;
        const QString textPath = freeName(tempDir, number, QString());
        timer.start();
        EXPECT_EQ(lut.writeCube(textPath), CubeLUT::OK);
        textWrite += timer.elapsed();
        CubeLUT text;
        EXPECT_EQ(text.readCube(textPath), CubeLUT::OK);
        EXPECT_TRUE(lut == text) << file.fileName().toStdString();
        EXPECT_TRUE(QFile::remove(textPath));

        const QString binaryPath = freeName(tempDir, number, QStringLiteral(".cubebin"));
        timer.start();
        EXPECT_EQ(lut.writeBinary(binaryPath), CubeLUT::OK);
        binaryWrite += timer.elapsed();
        CubeLUT binary;
        timer.start();
        EXPECT_EQ(binary.readBinary(binaryPath), CubeLUT::OK);
        binaryRead += timer.elapsed();
        EXPECT_TRUE(lut == binary) << file.fileName().toStdString();
        EXPECT_EQ(binary.title, lut.title);
        EXPECT_TRUE(QFile::remove(binaryPath));
    }
    EXPECT_EQ(counted, 3);
    EXPECT_EQ(bad, 3);
    if (counted > 0) {
        logMessage(QStringLiteral("Text vs Binary reading, average per file: %1 ms vs %2 ms")
                       .arg(double(textRead) / counted)
                       .arg(double(binaryRead) / counted));
        logMessage(QStringLiteral("Text vs Binary writing, average per file: %1 ms vs %2 ms")
                       .arg(double(textWrite) / counted)
                       .arg(double(binaryWrite) / counted));
    }
    // Only the blocker is left behind.
    EXPECT_EQ(tempDir.entryList(QDir::Files), QStringList{QStringLiteral("Lut1")});
    QFile keep(blocker);
    ASSERT_TRUE(keep.open(QIODevice::ReadOnly));
    EXPECT_EQ(keep.readAll(), QByteArray("keep"));
}

TEST(CubeLUTReadWrite, WriteBinaryBesideEveryLUT)
{
    const testutils::TempDir temp;
    const QDir source(testutils::dataPath(QStringLiteral("luts")));
    for (const QFileInfo& file : source.entryInfoList({QStringLiteral("*.cube")}, QDir::Files))
        ASSERT_TRUE(QFile::copy(file.absoluteFilePath(), temp.filePath(file.fileName())));

    const QDir folder(temp.path());
    for (const QFileInfo& file : folder.entryInfoList({QStringLiteral("*.cube")}, QDir::Files)) {
        CubeLUT lut;
        lut.readCube(file.canonicalFilePath());
        lut.writeBinary(file.canonicalFilePath() + QStringLiteral("bin"));
    }
    // A LUT that failed to read gets no binary form.
    for (const QFileInfo& file : folder.entryInfoList({QStringLiteral("*.cube")}, QDir::Files)) {
        const bool isBad = file.fileName().startsWith(QLatin1String("bad"));
        EXPECT_NE(QFileInfo::exists(file.absoluteFilePath() + QStringLiteral("bin")), isBad)
            << file.fileName().toStdString();
    }
}
