#include "FrameworkLib/db/FtsTokenizers.h"
#include "FrameworkLib/db/DBConnection.h"

#include "DBTestSupport.h"

#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <sqlite3.h>

#include <string>
#include <vector>

namespace {

struct Token
{
    std::string text;
    int flags;
    int start;
    int end;
};

// One tokenizer instance on a bare in-memory SQLite connection, called directly.
class DirectTokenizer
{
public:
    DirectTokenizer(const char* name, std::vector<const char*> args = {})
    {
        sqlite3_open(":memory:", &db_);
        registerTokenizer(db_, FtsTokenizers::Character);
        registerTokenizer(db_, FtsTokenizers::Synonym);
        fts5_api* api = FtsTokenizers::fts5Api(db_);
        void* context = nullptr;
        if (api && api->xFindTokenizer(api, name, &context, &methods_) == SQLITE_OK)
            methods_.xCreate(context, args.data(), int(args.size()), &instance_);
    }
    ~DirectTokenizer()
    {
        if (instance_)
            methods_.xDelete(instance_);
        sqlite3_close(db_);
    }
    bool isValid() const { return instance_ != nullptr; }

    int tokenize(const std::string& text, int flags, std::vector<Token>& out, int length = -2)
    {
        out.clear();
        return methods_.xTokenize(instance_, &out, flags, text.data(), length == -2 ? int(text.size()) : length,
                                  [](void* ctx, int tflags, const char* token, int n, int start, int end) {
                                      static_cast<std::vector<Token>*>(ctx)->push_back(
                                          Token{std::string(token, size_t(n)), tflags, start, end});
                                      return SQLITE_OK;
                                  });
    }

private:
    sqlite3* db_ = nullptr;
    fts5_tokenizer methods_{};
    Fts5Tokenizer* instance_ = nullptr;
};

class EditsSearchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        connection_ = std::make_unique<DBConnection>(QStringLiteral("fts_test"), DBOperationParams::defaults());
        connection_->database().setDatabaseName(QStringLiteral(":memory:"));
        ASSERT_TRUE(connection_->open());
        QSqlQuery create(connection_->database());
        ASSERT_TRUE(create.exec(dbtest::editsSearchStatement())) << create.lastError().text().toStdString();
    }

    void insert(const QString& fileName)
    {
        QSqlQuery q(connection_->database());
        q.prepare(QStringLiteral("INSERT INTO EditsSearch (EditId, Path, FileName, Attributes, VirtualPaths) "
                                 "VALUES (?, '', ?, '', '')"));
        q.addBindValue(QStringLiteral("{id}"));
        q.addBindValue(fileName);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }

    int matches(const QString& match)
    {
        QSqlQuery q(connection_->database());
        q.prepare(QStringLiteral("SELECT count(*) FROM EditsSearch WHERE EditsSearch MATCH ?"));
        q.addBindValue(match);
        if (!q.exec() || !q.next())
            return -1;
        return q.value(0).toInt();
    }

    int tokenInstances()
    {
        QSqlQuery q(connection_->database());
        if (!q.exec(QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS temp.Vocab USING fts5vocab(main, "
                                   "EditsSearch, instance)"))
            || !q.exec(QStringLiteral("SELECT count(*) FROM temp.Vocab")) || !q.next())
            return -1;
        return q.value(0).toInt();
    }

    std::unique_ptr<DBConnection> connection_;
};

} // namespace

TEST_F(EditsSearchTest, WordsAreFoundWholeAndFromInside)
{
    struct Case
    {
        const char* document;
        const char* match;
        int count;
    };
    const Case cases[] = {
        {"Red Kite", "kit*", 1},
        {"Red Kite", "ite*", 1},
        {"Red Kite", "\"_kite_\"", 1},
        {"Red Kite", "\"_kit_\"", 0},
        {"Red Kite", "\"_red_\" + \"_kite_\"", 1},
        {"xyztuv abcdefg", "\"_xyztuv_\" + \"_abcdefg_\"", 1},
        {"xyztuv abcdefg", "\"_xyztuv_ _abcdefg_\"", 1},
        {"xyztuv abcdefg", "xyz*", 1},
        {"xyztuv abcdefg", "tuv*", 1},
        {"xyztuv abcdefg", "\"_xyz_\"", 0},
        {"Café_Noir.jpg", "\"_café_noir.jpg_\"", 1}, // tokenchars keep the whole name one word
        {"Café_Noir.jpg", "noir*", 1},
    };
    for (const Case& c : cases) {
        connection_.reset();
        SetUp(); // an empty table for each case
        insert(QString::fromUtf8(c.document));
        EXPECT_EQ(matches(QString::fromUtf8(c.match)), c.count) << c.document << " MATCH " << c.match;
    }
}

TEST_F(EditsSearchTest, VeryLongWordIsStoredWrappedWithABoundedNumberOfTokens)
{
    const QString word(20000, QLatin1Char('q'));
    insert(word + QStringLiteral(" kite"));
    EXPECT_EQ(matches(QStringLiteral("\"_%1_\"").arg(word)), 1);
    EXPECT_EQ(matches(QStringLiteral("ite*")), 1);
    // The long word's wrapped form; the short one's wrapped form and its four suffixes.
    EXPECT_EQ(tokenInstances(), 1 + 5);
}

TEST(FtsTokenizersTest, SynonymWrapsDocumentWordsAndAddsTheirSuffixes)
{
    DirectTokenizer synonym("synonym");
    ASSERT_TRUE(synonym.isValid());
    std::vector<Token> t;
    ASSERT_EQ(synonym.tokenize("w", FTS5_TOKENIZE_DOCUMENT, t), SQLITE_OK);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].text, "_w_");
    EXPECT_EQ(t[0].flags, 0);
    EXPECT_EQ(t[1].text, "w");
    EXPECT_EQ(t[1].flags, FTS5_TOKEN_COLOCATED);

    DirectTokenizer keepAccents("synonym", {"remove_diacritics", "0"});
    ASSERT_EQ(keepAccents.tokenize("Red \xC3\xA9t\xC3\xA9", FTS5_TOKENIZE_DOCUMENT, t), SQLITE_OK);
    std::vector<std::string> texts;
    for (const Token& token : t)
        texts.push_back(token.text);
    // Suffixes start only where a character starts; offsets are the word's own.
    EXPECT_EQ(texts,
              (std::vector<std::string>{"_red_", "red", "ed", "d", "_\xC3\xA9t\xC3\xA9_", "\xC3\xA9t\xC3\xA9",
                                        "t\xC3\xA9", "\xC3\xA9"}));
    EXPECT_EQ(t.back().start, 4);
    EXPECT_EQ(t.back().end, 9);

    for (int flags : {FTS5_TOKENIZE_QUERY, FTS5_TOKENIZE_QUERY | FTS5_TOKENIZE_PREFIX, FTS5_TOKENIZE_AUX}) {
        ASSERT_EQ(synonym.tokenize("Kite", flags, t), SQLITE_OK);
        ASSERT_EQ(t.size(), 1u);
        EXPECT_EQ(t[0].text, "kite");
        EXPECT_EQ(t[0].flags, 0);
    }
}

TEST(FtsTokenizersTest, SynonymAddsSuffixesOnlyToWordsOfAtMost64Bytes)
{
    DirectTokenizer synonym("synonym");
    std::vector<Token> t;
    const int limit = FtsTokenizers::kMaxSuffixedTokenBytes;
    ASSERT_EQ(synonym.tokenize(std::string(size_t(limit), 'a'), FTS5_TOKENIZE_DOCUMENT, t), SQLITE_OK);
    EXPECT_EQ(t.size(), size_t(1 + limit));
    ASSERT_EQ(synonym.tokenize(std::string(size_t(limit + 1), 'a'), FTS5_TOKENIZE_DOCUMENT, t), SQLITE_OK);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].text, "_" + std::string(size_t(limit + 1), 'a') + "_");
    // Longer than the fixed buffer the tokenizer once had.
    const std::string huge(30000, 'b');
    ASSERT_EQ(synonym.tokenize(huge, FTS5_TOKENIZE_DOCUMENT, t), SQLITE_OK);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].text, "_" + huge + "_");
}

TEST(FtsTokenizersTest, CharacterGivesOneTokenPerUtf8Character)
{
    DirectTokenizer character("character");
    ASSERT_TRUE(character.isValid());
    std::vector<Token> t;
    ASSERT_EQ(character.tokenize("ab c", FTS5_TOKENIZE_DOCUMENT, t), SQLITE_OK);
    ASSERT_EQ(t.size(), 4u);
    const char* texts[] = {"a", "b", " ", "c"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(t[size_t(i)].text, texts[i]);
        EXPECT_EQ(t[size_t(i)].start, i);
        EXPECT_EQ(t[size_t(i)].end, i + 1);
    }
    ASSERT_EQ(character.tokenize("\xC3\xA9Z", FTS5_TOKENIZE_QUERY, t), SQLITE_OK);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].text.size(), 2u);
    EXPECT_EQ(t[1].text, "Z"); // no folding
}

TEST(FtsTokenizersTest, CharacterRefusesWhatItCannotTake)
{
    DirectTokenizer character("character");
    std::vector<Token> t;
    EXPECT_EQ(character.tokenize("", FTS5_TOKENIZE_DOCUMENT, t), SQLITE_DONE);
    EXPECT_TRUE(t.empty());
    EXPECT_EQ(character.tokenize("ab", FTS5_TOKENIZE_AUX, t), SQLITE_DONE);
    EXPECT_TRUE(t.empty());
    EXPECT_EQ(character.tokenize("ab", FTS5_TOKENIZE_DOCUMENT, t, -1), SQLITE_OK);
    EXPECT_TRUE(t.empty());
    // Five bytes of one character: what came before stays emitted.
    EXPECT_EQ(character.tokenize("a\xF0\x80\x80\x80\x80", FTS5_TOKENIZE_DOCUMENT, t), SQLITE_DONE);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].text, "a");
}

TEST(FtsTokenizersTest, RegistrationOfAnUnknownKindRegistersNothing)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    EXPECT_FALSE(registerTokenizer(db, 2));
    fts5_api* api = FtsTokenizers::fts5Api(db);
    ASSERT_NE(api, nullptr);
    void* context = nullptr;
    fts5_tokenizer methods{};
    EXPECT_NE(api->xFindTokenizer(api, "character", &context, &methods), SQLITE_OK);
    EXPECT_NE(api->xFindTokenizer(api, "synonym", &context, &methods), SQLITE_OK);
    EXPECT_TRUE(registerTokenizer(db, FtsTokenizers::Character));
    EXPECT_EQ(api->xFindTokenizer(api, "character", &context, &methods), SQLITE_OK);
    sqlite3_close(db);
}

TEST(FtsTokenizersTest, TokenizersRefuseOptionsUnicode61Refuses)
{
    DirectTokenizer bad("synonym", {"no_such_option", "1"});
    EXPECT_FALSE(bad.isValid());
    DirectTokenizer good("synonym", {"tokenchars", "_"});
    EXPECT_TRUE(good.isValid());
}
