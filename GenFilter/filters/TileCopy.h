#pragma once

class KSImageBuffer;
class IntRect;

// Copies the 16-bit samples of source into destination over the overlap of their bounds,
// cut to limit when limit covers at least two pixels (an all-zero limit copies the whole
// overlap). Buffers of another sample size, or of different pixel strides, are left alone.
void CopyTile16(const KSImageBuffer& source, KSImageBuffer& destination, const IntRect& limit);
