#include "FrameworkLib/mediaitems/MediaItemEdit.h"

void MediaItemEdit::resetKeepingState()
{
    MediaItemEdit fresh;
    fresh.deleted = deleted;
    fresh.validity = validity;
    fresh.master = master;
    *this = std::move(fresh);
}
