#pragma once

// The catalogue's own full-text tokenizers for SQLite's FTS5 module, both built on
// unicode61 and taking its options:
// - "synonym" (kind 1): a document word is stored wrapped in underscores (whole-word
//   search) and, at the same position, with its suffixes (search from inside a word);
//   query texts pass through unchanged.
// - "character" (kind 0): one token per UTF-8 character, no folding.

struct sqlite3;
struct fts5_api;
class QSqlDatabase;

namespace FtsTokenizers {

enum Kind
{
    Character = 0,
    Synonym = 1
};

// Words longer than this many bytes get only their wrapped form: their suffixes would
// grow the index with the square of the word's length.
constexpr int kMaxSuffixedTokenBytes = 64;

// The connection's FTS5 interface, asked for through a bound pointer; null when the
// connection has no full-text module (the failure is logged).
fts5_api* fts5Api(sqlite3* db);
// The SQLite handle behind an open Qt connection of the SQLite driver, or null.
sqlite3* sqliteHandle(const QSqlDatabase& db);

} // namespace FtsTokenizers

// Registers the tokenizer of the given kind on the connection; false for an unknown
// kind, a closed connection or a missing full-text module.
bool registerTokenizer(const QSqlDatabase& db, int kind);
bool registerTokenizer(sqlite3* db, int kind);
