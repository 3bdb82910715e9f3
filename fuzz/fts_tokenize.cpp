// Arbitrary bytes through both catalogue tokenizers, with every kind of tokenize call
// (document, query, prefix query, auxiliary) and through the search table itself.
#include "FrameworkLib/db/FtsTokenizers.h"

#include "FuzzCheck.h"

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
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

struct Setup
{
    sqlite3* db = nullptr;
    fts5_tokenizer methods[2]{};
    Fts5Tokenizer* instances[2]{};
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* match = nullptr;
    sqlite3_stmt* clear = nullptr;

    Setup()
    {
        FUZZ_CHECK(sqlite3_open(":memory:", &db) == SQLITE_OK);
        FUZZ_CHECK(registerTokenizer(db, FtsTokenizers::Character));
        FUZZ_CHECK(registerTokenizer(db, FtsTokenizers::Synonym));
        fts5_api* api = FtsTokenizers::fts5Api(db);
        FUZZ_CHECK(api);
        // The catalogue's options: these characters are parts of words.
        const char* args[] = {"tokenchars", "!@\xC2\xA3$%^&()_-+={}[];:'|\\?/`~.,<>"};
        const char* names[] = {"character", "synonym"};
        for (int kind = 0; kind < 2; ++kind) {
            void* context = nullptr;
            FUZZ_CHECK(api->xFindTokenizer(api, names[kind], &context, &methods[kind]) == SQLITE_OK);
            FUZZ_CHECK(methods[kind].xCreate(context, args, 2, &instances[kind]) == SQLITE_OK);
        }
        FUZZ_CHECK(sqlite3_exec(db,
                                "CREATE VIRTUAL TABLE S USING fts5(Id UNINDEXED, Words, prefix='1 3', "
                                "tokenize=\"synonym tokenchars '!@\xC2\xA3$%^&()_-+={}[];:''|\\?/`~.,<>'\")",
                                nullptr, nullptr, nullptr)
                   == SQLITE_OK);
        FUZZ_CHECK(sqlite3_prepare_v2(db, "INSERT INTO S (Id, Words) VALUES (1, ?1)", -1, &insert, nullptr)
                   == SQLITE_OK);
        FUZZ_CHECK(sqlite3_prepare_v2(db, "SELECT count(*) FROM S WHERE S MATCH ?1", -1, &match, nullptr) == SQLITE_OK);
        FUZZ_CHECK(sqlite3_prepare_v2(db, "DELETE FROM S", -1, &clear, nullptr) == SQLITE_OK);
    }
};

int collect(void* context, int flags, const char* token, int length, int start, int end)
{
    FUZZ_CHECK(length >= 0 && (token || length == 0));
    static_cast<std::vector<Token>*>(context)->push_back(
        Token{std::string(token ? token : "", size_t(length)), flags, start, end});
    return SQLITE_OK;
}

void checkCharacters(const std::vector<Token>& tokens, int rc, const uint8_t* data, size_t size)
{
    size_t at = 0;
    for (const Token& t : tokens) {
        FUZZ_CHECK(t.flags == 0);
        FUZZ_CHECK(t.text.size() >= 1 && t.text.size() <= 4);
        FUZZ_CHECK(size_t(t.start) == at && size_t(t.end) == at + t.text.size());
        FUZZ_CHECK(std::memcmp(t.text.data(), data + at, t.text.size()) == 0);
        at += t.text.size();
    }
    if (rc == SQLITE_OK)
        FUZZ_CHECK(at == size); // the tokens are the text, byte for byte
}

void checkSynonyms(const std::vector<Token>& tokens, bool document, size_t size)
{
    size_t suffixes = 0;
    for (const Token& t : tokens) {
        FUZZ_CHECK(t.start >= 0 && t.start <= t.end && size_t(t.end) <= size);
        if (!document) {
            FUZZ_CHECK(t.flags == 0);
            continue;
        }
        if (t.flags == 0) {
            FUZZ_CHECK(t.text.size() >= 2 && t.text.front() == '_' && t.text.back() == '_');
            suffixes = 0;
        } else {
            FUZZ_CHECK(t.flags == FTS5_TOKEN_COLOCATED);
            FUZZ_CHECK(++suffixes <= size_t(FtsTokenizers::kMaxSuffixedTokenBytes));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    if (size > 1 << 20)
        return 0;
    const char* text = reinterpret_cast<const char*>(data);
    const int length = int(size);
    const int flagSets[]
        = {FTS5_TOKENIZE_DOCUMENT, FTS5_TOKENIZE_QUERY, FTS5_TOKENIZE_QUERY | FTS5_TOKENIZE_PREFIX, FTS5_TOKENIZE_AUX};
    std::vector<Token> tokens;
    for (int flags : flagSets) {
        tokens.clear();
        const int rc = setup.methods[0].xTokenize(setup.instances[0], &tokens, flags, text, length, collect);
        FUZZ_CHECK(rc == SQLITE_OK || rc == SQLITE_DONE);
        if (flags != FTS5_TOKENIZE_AUX)
            checkCharacters(tokens, rc, data, size);
        tokens.clear();
        setup.methods[1].xTokenize(setup.instances[1], &tokens, flags, text, length, collect);
        checkSynonyms(tokens, flags == FTS5_TOKENIZE_DOCUMENT, size);
    }

    // Through the table: the text as a document and as a MATCH expression (which may be
    // refused as a query, but must not break anything).
    sqlite3_bind_text(setup.insert, 1, text, length, SQLITE_TRANSIENT);
    sqlite3_step(setup.insert);
    sqlite3_reset(setup.insert);
    sqlite3_bind_text(setup.match, 1, text, length, SQLITE_TRANSIENT);
    while (sqlite3_step(setup.match) == SQLITE_ROW) {
    }
    sqlite3_reset(setup.match);
    sqlite3_step(setup.clear);
    sqlite3_reset(setup.clear);
    return 0;
}
