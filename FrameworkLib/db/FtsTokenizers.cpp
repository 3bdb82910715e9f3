#include "FrameworkLib/db/FtsTokenizers.h"

#include "FrameworkLib/core/ApplicationLog.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

#include <string>

namespace {

// SQLite's "no more rows" result, answered for a text a tokenizer cannot take.
constexpr int kDone = SQLITE_DONE;

// One tokenizer instance of either kind: the unicode61 instance underneath (which also
// validates the options) and, for "synonym", the buffer the wrapped word is built in.
struct Instance
{
    fts5_tokenizer base{};
    Fts5Tokenizer* baseInstance = nullptr;
    std::string wrapped; // grows to the longest word seen; reused for every token
};

int createInstance(void* context, const char** args, int argCount, Fts5Tokenizer** out)
{
    *out = nullptr;
    auto* api = static_cast<fts5_api*>(context);
    if (!api)
        return SQLITE_ABORT; // FTS5 then refuses the table
    void* baseContext = nullptr;
    fts5_tokenizer base{};
    if (api->xFindTokenizer(api, "unicode61", &baseContext, &base) != SQLITE_OK)
        return SQLITE_ABORT; // FTS5 then refuses the table
    Fts5Tokenizer* baseInstance = nullptr;
    if (base.xCreate(baseContext, args, argCount, &baseInstance) != SQLITE_OK || !baseInstance)
        return SQLITE_ABORT; // FTS5 then refuses the table
    auto* instance = new Instance;
    instance->base = base;
    instance->baseInstance = baseInstance;
    *out = reinterpret_cast<Fts5Tokenizer*>(instance);
    return SQLITE_OK;
}

void deleteInstance(Fts5Tokenizer* tokenizer)
{
    auto* instance = reinterpret_cast<Instance*>(tokenizer);
    if (!instance)
        return;
    if (instance->baseInstance)
        instance->base.xDelete(instance->baseInstance);
    delete instance;
}

using TokenCallback = int (*)(void*, int, const char*, int, int, int);

inline bool startsCharacter(unsigned char byte)
{
    return byte < 0x80 || byte >= 0xC0;
}

int tokenizeCharacters(Fts5Tokenizer*, void* callbackContext, int flags, const char* text, int length,
                       TokenCallback onToken)
{
    if (!(flags & (FTS5_TOKENIZE_DOCUMENT | FTS5_TOKENIZE_QUERY | FTS5_TOKENIZE_PREFIX)) || !text || length == 0)
        return kDone;
    if (length < 0)
        return SQLITE_OK;
    int start = 0;
    int collected = 0;
    for (int i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (startsCharacter(byte)) {
            if (collected > 0) {
                const int rc = onToken(callbackContext, 0, text + start, collected, start, start + collected);
                if (rc != SQLITE_OK)
                    return rc;
            }
            start = i;
            collected = 1;
        } else {
            if (collected == 4)
                return kDone; // no UTF-8 character is longer
            if (collected == 0)
                start = i;
            ++collected;
        }
    }
    if (collected > 0)
        return onToken(callbackContext, 0, text + start, collected, start, start + collected);
    return SQLITE_OK;
}

struct SynonymContext
{
    void* callbackContext;
    TokenCallback onToken;
    bool document;
    std::string* wrapped;
};

int synonymToken(void* context, int, const char* token, int length, int start, int end)
{
    auto* ctx = static_cast<SynonymContext*>(context);
    if (!ctx->document)
        return ctx->onToken(ctx->callbackContext, 0, token, length, start, end);
    std::string& wrapped = *ctx->wrapped;
    wrapped.assign(1, '_');
    wrapped.append(token, size_t(length));
    wrapped.push_back('_');
    int rc = ctx->onToken(ctx->callbackContext, 0, wrapped.data(), length + 2, start, end);
    if (rc != SQLITE_OK || length > FtsTokenizers::kMaxSuffixedTokenBytes)
        return rc;
    for (int i = 0; i < length; ++i) {
        if (!startsCharacter(static_cast<unsigned char>(token[i])))
            continue;
        rc = ctx->onToken(ctx->callbackContext, FTS5_TOKEN_COLOCATED, token + i, length - i, start, end);
        if (rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

int tokenizeSynonyms(Fts5Tokenizer* tokenizer, void* callbackContext, int flags, const char* text, int length,
                     TokenCallback onToken)
{
    auto* instance = reinterpret_cast<Instance*>(tokenizer);
    SynonymContext context{callbackContext, onToken, (flags & FTS5_TOKENIZE_DOCUMENT) != 0, &instance->wrapped};
    return instance->base.xTokenize(instance->baseInstance, &context, flags, text, length, synonymToken);
}

} // namespace

namespace FtsTokenizers {

fts5_api* fts5Api(sqlite3* db)
{
    if (!db)
        return nullptr;
    static const char kSql[] = "SELECT fts5(?1)";
    fts5_api* api = nullptr;
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, kSql, -1, &statement, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_bind_pointer(statement, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
        rc = sqlite3_step(statement);
    }
    if (rc != SQLITE_ROW) {
        logMessage(QStringLiteral("Error executing sql while initializing database schema. SQL: %1  Error: %2")
                       .arg(QLatin1String(kSql), QString::fromUtf8(sqlite3_errmsg(db))));
        api = nullptr;
    }
    sqlite3_finalize(statement);
    return api;
}

sqlite3* sqliteHandle(const QSqlDatabase& db)
{
    if (!db.isOpen() || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

} // namespace FtsTokenizers

bool registerTokenizer(sqlite3* db, int kind)
{
    if (kind != FtsTokenizers::Character && kind != FtsTokenizers::Synonym)
        return false;
    fts5_api* api = FtsTokenizers::fts5Api(db);
    if (!api)
        return false;
    fts5_tokenizer definition{};
    definition.xCreate = createInstance;
    definition.xDelete = deleteInstance;
    definition.xTokenize = kind == FtsTokenizers::Synonym ? tokenizeSynonyms : tokenizeCharacters;
    const char* name = kind == FtsTokenizers::Synonym ? "synonym" : "character";
    return api->xCreateTokenizer(api, name, static_cast<void*>(api), &definition, nullptr) == SQLITE_OK;
}

bool registerTokenizer(const QSqlDatabase& db, int kind)
{
    if (kind != FtsTokenizers::Character && kind != FtsTokenizers::Synonym)
        return false;
    sqlite3* handle = FtsTokenizers::sqliteHandle(db);
    if (!handle) {
        logMessage(QStringLiteral("Error executing sql while initializing database schema. SQL: %1  Error: %2")
                       .arg(QStringLiteral("SELECT fts5(?1)"), QStringLiteral("the connection is not open")));
        return false;
    }
    return registerTokenizer(handle, kind);
}
