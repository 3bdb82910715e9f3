// Arbitrary search terms (one per line; the first byte picks the match mode) turned into
// a MATCH text: FTS5 must accept every text on the catalogue's search table.
#include "FrameworkLib/db/DBUtil.h"
#include "FrameworkLib/db/FtsTokenizers.h"

#include "FuzzCheck.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>

namespace {

struct Setup
{
    sqlite3* db = nullptr;
    sqlite3_stmt* match = nullptr;

    Setup()
    {
        FUZZ_CHECK(sqlite3_open(":memory:", &db) == SQLITE_OK);
        FUZZ_CHECK(registerTokenizer(db, FtsTokenizers::Synonym));
        FUZZ_CHECK(sqlite3_exec(db,
                                "CREATE VIRTUAL TABLE EditsSearch USING fts5(EditId UNINDEXED, Path, FileName, "
                                "Attributes, VirtualPaths, prefix='1 3', tokenize=\"synonym tokenchars "
                                "'!@\xC2\xA3$%^&()_-+={}[];:''|\\?/`~.,<>'\");"
                                "INSERT INTO EditsSearch VALUES ('a', 'photos lake', 'IMG_1.JPG', 'Canon o''brien', "
                                "'holiday');",
                                nullptr, nullptr, nullptr)
                   == SQLITE_OK);
        FUZZ_CHECK(
            sqlite3_prepare_v2(db, "SELECT count(*) FROM EditsSearch WHERE EditsSearch MATCH ?1", -1, &match, nullptr)
            == SQLITE_OK);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    if (size == 0)
        return 0;
    const int mode = data[0] % 3;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), int(size - 1));
    const QString match = DBUtil::ftsMatchString(text.split(QLatin1Char('\n')), mode);
    if (match.isEmpty())
        return 0;
    const QByteArray bytes = match.toUtf8();
    sqlite3_reset(setup.match);
    FUZZ_CHECK(sqlite3_bind_text(setup.match, 1, bytes.constData(), bytes.size(), SQLITE_TRANSIENT) == SQLITE_OK);
    const int rc = sqlite3_step(setup.match);
    if (rc != SQLITE_ROW)
        std::fprintf(stderr, "rejected: %s (%s)\n", bytes.constData(), sqlite3_errmsg(setup.db));
    FUZZ_CHECK(rc == SQLITE_ROW);
    return 0;
}
