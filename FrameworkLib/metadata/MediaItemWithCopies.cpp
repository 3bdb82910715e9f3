#include "FrameworkLib/metadata/MediaItemWithCopies.h"

void MediaItemWithCopies::detach() noexcept
{
    // An allocation failure here ends the program (noexcept), as the writer cannot go on
    // with data it shares.
    item = item.detachedCopy();
    for (MediaItem& copy : virtualCopies) // non-const access gives this record its own list first
        copy = copy.detachedCopy();
}
