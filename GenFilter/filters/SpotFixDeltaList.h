#pragma once

#include "FrameworkLib/mediaitems/SpotFixInfo.h"
#include "kslib/KSRect.h"

// Compares the spot list a cached render was made from with the current one. same: no spot
// differs and the counts are equal. Otherwise the changed positions (records that differ,
// spots removed) are closed, in the pixels of the render's full-image rectangle, under every
// unchanged spot that a change reaches: its footprint or source meets a changed spot's old or
// new footprint, or its footprint meets a changed spot's new source. partial: the cached list
// is not empty and fewer than 80 % of it changed; erase then holds the cached versions of the
// changed spots and apply their current versions, both in position order, apply followed by
// the spots added after the cached count. Otherwise apply is the whole current list and
// erase is left as it was.
void CreateDeltaList(const SpotFixInfoList& cached, const SpotFixInfoList& current, const IntRect& full,
                     SpotFixInfoList& apply, SpotFixInfoList& erase, bool& same, bool& partial);
