// The catalogue's full-text tokenizers as a loadable SQLite extension, so that the sqlite3
// shell (".load ./libstrovan_fts.so") can open, query and check a catalogue. It calls the
// SQLite library it is linked to, so it serves hosts that use the same shared library.
#include "FrameworkLib/db/FtsTokenizers.h"

#include <sqlite3.h>

extern "C" {

// The entry point SQLite derives from the file name libstrovan_fts.so.
__attribute__((visibility("default"))) int sqlite3_strovanfts_init(sqlite3* db, char** error, const void*)
{
    if (registerTokenizer(db, FtsTokenizers::Synonym) && registerTokenizer(db, FtsTokenizers::Character))
        return SQLITE_OK;
    if (error)
        *error = sqlite3_mprintf("the catalogue's tokenizers could not be registered (no FTS5 module?)");
    return SQLITE_ERROR;
}

} // extern "C"
