#pragma once

#include <cstdint>

#include "kslib/KSRect.h"

class KSImageBuffer;

// Packs the samples of rect (absolute coordinates, inside the image's bounds) of a
// one-sample-per-pixel image of 1- or 2-byte samples into destination, row after row
// without padding, each sample replaced by table[sample] copied bit for bit. The table
// must have 256 entries for 1-byte and 65,536 for 2-byte samples; any other image, table
// size or an empty rect writes nothing.
void lookupRegionInTable(const KSImageBuffer& image, const IntRect& rect, uint32_t* destination, const uint32_t* table,
                         int tableSize);
