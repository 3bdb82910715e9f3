#pragma once

#include <QStringList>

#include "FrameworkLib/mediaitems/MediaItem.h"
#include "FrameworkLib/util/FileNameString.h"
#include "FrameworkLib/util/FolderString.h"
#include "FrameworkLib/virtualpaths/VirtualPaths.h"

// The words of an item that a search finds: the lists that fill the item's row of the
// catalogue's full-text table, and the searchable text of an item in memory, built by one
// set of functions so that both find the same words. Safe on any thread.
namespace DBSearchTokenizer {

// The folder path cut at "/" and white space, empty pieces dropped, letter case kept.
QStringList tokenizePath(const FolderString& folder);
// The whole name; the pieces of the name before its last "." cut at white space, "-",
// "_" and "."; then, when there is an extension, the extension and "." with it.
QStringList tokenizeFileName(const FileNameString& name);
// Every level of every path, lower-cased, each word once; no fixed order.
QStringList tokenizeVirtualPaths(const VirtualPaths& paths);

} // namespace DBSearchTokenizer

namespace DBUtil {

// The 19 attribute words of an item: its descriptive strings as they are, its numbers in
// %g form, and three words of its (edited) capture time in local time.
QStringList searchAttributesStringList(const MediaItem& item);
// The same from a property table that holds those properties (an item's allProperties).
QStringList searchAttributesStringList(const MediaItemProperties_t& properties);

} // namespace DBUtil

// The four lists together, in the order path, file name, virtual paths, attributes.
QStringList imageSearchWords(const MediaItem& item);
// The same from an image item's property table, so that words can be built from a copy
// taken under the send lock without holding it.
QStringList imageSearchWords(const MediaItemProperties_t& properties);
