#pragma once

#include "FrameworkLib/color/Lut1D.h"
#include "FrameworkLib/mediaitems/ColorConstraintSet.h"

#include <memory>

#include "kslib/KSRect.h"

class KSImageBuffer;

// The hue table of a zone: evenly spaced over [lower, upper].
struct HueLut
{
    std::unique_ptr<float[]> values;
    int size = 4096;
    float lower = 0.0f;
    float upper = 0.0f;
    float step = 0.0f;
};

// One colour range turned into numbers for pixels: the membership of an LCh colour (the
// product of the three curves, optionally read from tables) and the float colour mask of a
// rectangle of a ProPhoto float image, optionally prefiltered by an edge-preserving filter
// whose strength follows the mask's sensitivity. LCh units: lightness L*/100, chroma C*/100,
// hue in radians.
// Threads: after buildTables, hueWeight and weight may be called from any number of threads;
// everything else, computeMask included (it normalises windowSize), needs the zone to
// itself, so tile tasks each use a zone of their own.
class LCHzone : public LCHpod
{
public:
    explicit LCHzone(const LCHpod& pod);
    LCHzone(const LCHzone&) = delete;
    LCHzone& operator=(const LCHzone&) = delete;

    // Fills the three tables from the current curves; called again after setCurves.
    void buildTables();
    void releaseTables();
    bool hasTables() const { return tablesReady; }

    // Hue membership, tabulated when the tables are built; a tabulated value past the end
    // extrapolates from the last two entries (the defringe engine relies on that).
    float hueWeight(float h) const;
    // Membership of a colour, always within [0, 1].
    float weight(float l, float c, float h) const;
    // Sensitivity 0 to 10: filter on from 0.1, window 3 to 13, sigma 0.01 to 0.2.
    void setSensitivity(float sensitivity);
    // True when one of the curves narrows anything.
    bool isRestricted() const;
    // The one-channel float mask of rect (inside source's bounds): each pixel's weight. Reads
    // up to windowSize / 2 pixels around rect, so strips match the whole. Empty when nothing
    // is restricted, the filter fails, or the source is not interleaved float RGB.
    std::shared_ptr<KSImageBuffer> computeMask(const KSImageBuffer& source, const IntRect& rect);

    int hueTableSize = 4096;
    int satTableSize = 4096;
    int lumTableSize = 4096;
    float hueStep = 0.0f;
    float satStep = 0.0f;
    float lumStep = 0.0f;
    HueLut hueTable;
    Lut1DBuffer satTable;
    Lut1DBuffer lumTable;
    bool smooth = false;
    bool tablesReady = false;
    bool prefilterEnabled = false;
    float sigmaAtZero = 0.01f;
    float sigmaAtFull = 0.2f;
    float sensitivityRange = 10.0f;
    int windowSize = 5;
    int filterIterations = 3;
    float filterSigma = 0.06f;
};
