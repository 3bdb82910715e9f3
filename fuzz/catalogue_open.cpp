// Mutated catalogue files through the catalogue's start: each input is the main catalogue
// file as found on disk. Whatever the bytes, the start ends; the file is then opened as it
// was, raised after a copy, refused untouched, or moved aside whole; it is never deleted.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

#include "FrameworkLib/db/Database.h"
#include "FuzzCheck.h"

namespace {

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file's content apart from the header's bookkeeping (journal mode, change counter,
// library version): opening a catalogue turns on its write-ahead log, which records itself
// there without changing what the file holds.
QByteArray contentOf(QByteArray bytes)
{
    if (bytes.size() >= 100 && bytes.startsWith(QByteArray("SQLite format 3", 16))) {
        for (int i : {18, 19, 24, 25, 26, 27})
            bytes[i] = 0;
        for (int i = 92; i < 100; ++i)
            bytes[i] = 0;
    }
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "catalogue_open";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static bool warm = (Database::initializeStaticContext(), true);
    (void)warm;

    QTemporaryDir dir;
    FUZZ_CHECK(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("strovan.db"));
    const QByteArray input(reinterpret_cast<const char*>(data), int(size));
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly));
        file.write(input);
    }

    Database db(QStringLiteral("main_db"));
    db.setPath(path);
    db.setInitScript(QStringLiteral(":/sql/main_init.sql"));
    db.setPreloadScript(QStringLiteral(":/sql/main_preload.sql"));
    db.setStepScriptPattern(QStringLiteral(":/sql/main_step_%1.sql"));
    const bool opened = db.init(false);
    db.shutdown();

    if (!db.movedAsidePath().isEmpty()) {
        // Moved aside whole, and a new catalogue in its place.
        FUZZ_CHECK(bytesOf(db.movedAsidePath()) == input);
        FUZZ_CHECK(!opened || QFileInfo::exists(path));
    } else if (!db.backupPath().isEmpty()) {
        FUZZ_CHECK(QFileInfo(db.backupPath()).size() > 0);
        FUZZ_CHECK(QFileInfo::exists(path));
    } else if (!opened) {
        // Refused or not readable for another reason: the bytes are as they were.
        FUZZ_CHECK(contentOf(bytesOf(path)) == contentOf(input));
    } else {
        FUZZ_CHECK(QFileInfo::exists(path));
    }
    return 0;
}
