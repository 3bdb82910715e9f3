#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

namespace {

std::string queryOne(sqlite3* db, const char* sql)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        return std::string("<error: ") + sqlite3_errmsg(db) + ">";
    std::string out;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        out += (out.empty() ? "" : ",") + std::string(text ? text : "NULL");
    }
    sqlite3_finalize(st);
    return out;
}

// A connection without the tokenizers registered in code can open the catalogue's
// full-text table once it has loaded the extension, as the sqlite3 shell does.
TEST(FtsExtension, LoadedExtensionOpensIndexesAndChecksTheSearchTable)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    const char* table = "CREATE VIRTUAL TABLE EditsSearch USING fts5(EditId UNINDEXED, Path, FileName, Attributes, "
                        "VirtualPaths, prefix='1 3', tokenize=\"synonym tokenchars "
                        "'!@\xC2\xA3$%^&()_-+={}[];:''|\\?/`~.,<>'\")";
    EXPECT_NE(sqlite3_exec(db, table, nullptr, nullptr, nullptr), SQLITE_OK); // no such tokenizer

    ASSERT_EQ(sqlite3_enable_load_extension(db, 1), SQLITE_OK);
    char* error = nullptr;
    ASSERT_EQ(sqlite3_load_extension(db, STROVAN_FTS_EXTENSION, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    ASSERT_EQ(sqlite3_exec(db, table, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    ASSERT_EQ(sqlite3_exec(db,
                           "INSERT INTO EditsSearch (EditId, Path) VALUES ('a', 'xyztuv abcdefg'), "
                           "('b', 'abcz tabcd efg'); INSERT INTO EditsSearch (EditsSearch) VALUES ('integrity-check')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    EXPECT_EQ(queryOne(db, "SELECT EditId FROM EditsSearch WHERE EditsSearch MATCH '\"bcd\"*' ORDER BY rowid"), "a,b");
    EXPECT_EQ(queryOne(db, "SELECT EditId FROM EditsSearch WHERE EditsSearch MATCH '\"_tabcd_\"'"), "b");
    sqlite3_close(db);
}

} // namespace
