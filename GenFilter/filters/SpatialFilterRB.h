#pragma once

#include <cstdio>
#include <vector>

#include "GenFilter/filters/RollingBuffer.h"
#include "kslib/KSRect.h"

class KSImageBuffer;

// The shared machinery of the rolling-buffer filters: binds the ring to an input and an
// output image, reads one channel of a source row into the newest slot as floats in units of
// the input's maximum sample value (8-, 16-bit or float), with the borders mirrored about the
// outermost sample, writes output rows back and copies alpha. A pass may run in place (the
// output a view of the input's own pixels): rows that the bottom border mirrors are saved
// before the output overwrites them. A filter is a local object of one task.
class SpatialFilterRB : public RollingBuffer
{
public:
    SpatialFilterRB() = default;
    ~SpatialFilterRB() override;

    // Setting up a pass; each frees and reallocates the ring for the new width. The kernel
    // must be set first, since it fixes the window.
    // Input and output (8-, 16-bit or float, maximum above 0); the output's rows must lie
    // within the input's rows. False, changing nothing, otherwise or when the own output
    // row cannot be had.
    bool bindImages(KSImageBuffer* input, KSImageBuffer* output);
    // The input alone, over its whole bounds; the output is left as it was.
    bool bindInput(KSImageBuffer* input);
    // No images: the filter's rows come from another filter (feedInto). False unless
    // 1 ≤ columns < the rect's width.
    bool setOutputRect(const IntRect& rect);
    // Sets this filter up to produce, from input, the padded rows that downstream consumes
    // over its whole expanded rectangle; its output row is downstream's newest slot.
    bool feedInto(KSImageBuffer* input, SpatialFilterRB* downstream);
    // As feedInto without an input image: the ring for downstream's padded rows, with
    // downstream's rows as extra mirror rows; the output row and source row are left as they
    // were. The rows come in through pushRow.
    bool prepareToFeed(SpatialFilterRB* downstream);
    // A ring of width output samples writing into the caller's row; false for width below 1
    // or no row.
    bool bindExternalRow(float* row, int width);
    // A ring and own output row of width samples; false unless 1 ≤ columns < width.
    bool setWidth(int width);
    void setOutputBounds(const IntRect& rect);
    bool setOutputRow(float* row);
    // False for a negative row.
    bool setSourceRow(int y);

    // Kernels. A size below 1 becomes 1; an even size is raised by one and the added row or
    // column is 0, so only the sizes given are read from values. With normalise, the weights
    // are divided by their float sum; a zero or non-finite sum is refused (false, nothing
    // changed). A new kernel frees the ring: set up a pass again before filtering.
    bool setKernel(const float* values, int rows, int columns, bool normalise);
    bool setVerticalKernel(const float* values, int n, bool normalise);
    bool setHorizontalKernel(const float* values, int n, bool normalise);
    // Divides the values by their float sum in array order; false, unchanged, for a zero or
    // non-finite sum.
    static bool normalize(float* values, int n);
    // 3 × 3: −1 around an 8.
    bool setLaplacianKernel();
    // width × height (each at least 1, raised to odd) weights of 1 / cells.
    bool setBoxKernel(int width, int height);

    // Reads one channel of source row y into the newest slot. Rows outside the expanded
    // rectangle leave the slot as it was. False without a bound input, for a channel outside
    // it or an unsupported sample size.
    bool loadRow(int y, int channel);
    bool loadNextRow(int channel) { return loadRow(sourceRow_, channel); }
    // count values into the newest slot from padded index leftPad on, the pads on both sides
    // mirrored about the outermost values as loadRow mirrors image columns. False without a
    // ring, for count below 1, a negative leftPad or leftPad + count beyond the padded row.
    bool pushRow(const float* values, int leftPad, int count);
    // Mirrors the first leftPad and the last rightPad samples of the newest slot from the rest.
    bool mirrorEdges(int leftPad, int rightPad);
    // What loadRow does for source row y, without reading: the image row, the first image
    // column, the pads and the samples read, and the mirror row that the row is saved to or
    // served from (−1 for none). Sets sourceRow to y; false for y outside the expanded
    // rectangle's rows or without an input.
    struct RowSource
    {
        int imageRow = 0;
        int firstColumn = 0;
        int leftPad = 0;
        int rightPad = 0;
        int count = 0;
        int savedToMirror = -1;
        int servedFromMirror = -1;
    };
    bool rowSource(int y, RowSource& source);
    // The first n values of the output row; false when n exceeds the width.
    bool copyOutputRow(float* dst, int n) const;
    bool isInputChannel(int c) const;
    bool isOutputChannel(int c) const;
    // Reads the first rows − 1 rows of the expanded rectangle; false when a read fails.
    virtual bool prime(int channel);
    // One output row from the window into outputRow().
    virtual bool filterRow() = 0;
    // Writes outputRow() into one channel of output row r (counted from the output's top):
    // 8/16-bit clamped to 0 .. maximum and truncated, NaN as 0; float unchanged. With one
    // colour channel the row's alpha follows.
    bool storeRow(int r, int channel);
    // Alpha of output row r: nothing when the output views the input's own pixels, the
    // input's alpha (converted through the two maxima when the sample types differ), or
    // opaque when the input has none.
    bool copyAlphaRow(int r);
    // One whole pass over one channel; false when a channel is outside the images or a row
    // cannot be read, filtered or written.
    bool filterChannel(int inputChannel, int outputChannel);
    // Every colour channel, then alpha (copied, or opaque when the input has none).
    bool run();

    bool releaseKernel();
    bool releaseVerticalKernel();
    bool releaseHorizontalKernel();
    // Own output row of n floats; false when it cannot be had.
    bool allocateOwnRow(int n);
    bool releaseOwnRow();
    bool releaseBuffers();
    bool release();

    // Diagnostics go only to a file the caller names here; mode as for fopen.
    bool openDiagnostics(const char* path, const char* mode);
    void closeDiagnostics();
    // Each ring slot's first 15 samples × 32536, truncated, as "%8d", one line per slot and
    // an empty line after them; false without an open diagnostics file or a ring.
    bool dumpRows();

    int channel() const { return channel_; }
    const std::vector<float>& kernel() const { return kernel_; }
    const std::vector<float>& verticalKernel() const { return verticalKernel_; }
    const std::vector<float>& horizontalKernel() const { return horizontalKernel_; }
    const IntRect& outputRect() const { return outputRect_; }
    const IntRect& expandedRect() const { return expandedRect_; }
    int outputRows() const { return outputRows_; }
    int sourceRow() const { return sourceRow_; }
    void advanceSourceRow() { ++sourceRow_; }
    float* outputRow() const { return outputRow_; }

protected:
    // Whether the filter has what a pass needs (a kernel, say); the set-ups refuse otherwise.
    virtual bool isReadyForPass() const { return true; }
    // Allocates the ring and the own row; false (all released) when either fails.
    bool allocatePass(int width, int extraRows);

    int channel_ = 0;
    std::vector<float> kernel_;
    std::vector<float> verticalKernel_;
    std::vector<float> horizontalKernel_;
    KSImageBuffer* output_ = nullptr;
    KSImageBuffer* input_ = nullptr;
    IntRect outputRect_;
    IntRect expandedRect_;
    int outputRows_ = 0;
    int sourceRow_ = 0;
    std::unique_ptr<float[]> ownRow_;
    float* outputRow_ = nullptr;
    // Which mirror rows hold a saved copy during the current pass.
    std::vector<char> mirrorSaved_;
    std::FILE* diagnostics_ = nullptr;
};
