#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class CubeLUT;
class KSImageBuffer;

// Which implementation ColorLutTransform::apply runs.
enum class LutKernel : int32_t
{
    PreviousReference = 0, // per-pixel, reference position mapping (what the render operation uses)
    Reference = 1, // per-pixel, 3-D tables with the cube-file domain mapping
    Optimized = 2, // de-interleaved float rows
    Ipp = 3 // the same rows on whole-row vector primitives
};

// One colour lookup table, one-dimensional (a curve per red, green and blue) or
// three-dimensional (a lattice of RGB outputs, red varying fastest, then green, then blue),
// with the settings that govern its application to images.
//
// Fill the table (loadFromCube, a makeIdentity builder, readFromImage, or setLutType,
// setLutSize, allocateTable and direct writes), set opacity, interpolation, kernel and domain,
// then apply as often as wanted. apply only reads the transform, so several threads may apply
// one filled transform to different destinations as long as nobody changes it meanwhile.
class ColorLutTransform
{
public:
    static constexpr unsigned kMinSize = 2;
    static constexpr unsigned kMaxSize3D = 256;
    static constexpr unsigned kMaxSize1D = 65536;
    // Floats after the last entry: the vector kernel reads four floats at any entry.
    static constexpr size_t kSlackFloats = 8;

    ColorLutTransform();
    ~ColorLutTransform();
    ColorLutTransform(const ColorLutTransform&) = delete;
    ColorLutTransform& operator=(const ColorLutTransform&) = delete;

    // 1 or 3; anything else is refused and leaves the type as it was.
    bool setLutType(int type);
    // Judged by the current type (2..256 for 3-D, 2..65536 for 1-D); set the type first.
    bool setLutSize(unsigned size);
    // 1, 2 or 3; anything else selects kind 0.
    void setKernelKind(int kind);
    void setTetrahedral(int flag);
    // Negative opacities become 0; above 1 extrapolates away from the source.
    bool setOpacity(float value);

    // Strides from fourChannelEntries, lutType and lutSize; false for a type other than 1 or 3.
    bool updateStrides();
    // Entries of the table by type and size (0 for no type); recomputes the strides.
    unsigned entryCount();
    // A new table for the current type and size, slack zeroed, entries undefined.
    // std::bad_alloc when it cannot be had.
    bool allocateTable();
    bool release();

    // Takes the cube's table (not its domain); 1-D tables stored as integer codes are
    // normalised to 0..1.
    bool loadFromCube(const CubeLUT& cube);
    bool makeIdentity3D(unsigned size);
    bool makeIdentity1D(unsigned size);
    // Divides each 1-D channel whose maximum passes 1.001 by the 2^k - 1 just above it.
    void normalize1D();
    bool exportToCube(CubeLUT& cube) const;

    // Fills lut with an identity table of lutType (1 or 3) and size and lays it out as an
    // RGB image of bytesPerSample 2 or 4, one pixel per entry, about 3:2 and just large
    // enough; trailing pixels are black. Empty for a refused type, size or sample size.
    static std::shared_ptr<KSImageBuffer> identityImage(ColorLutTransform& lut, int lutType, unsigned size,
                                                        int bytesPerSample);
    // Width and height of the identity image of that many entries.
    static void identityImageSize(size_t entries, int& width, int& height);
    // Reads the table back from an identity image processed as a whole.
    bool readFromImage(const KSImageBuffer& image);

    // Maps the overlap of source and destination through the table; the two may be the same
    // image. False, with the destination untouched, when there is no usable table, the domain
    // is empty or not finite, or the kernel refuses the images.
    bool apply(const KSImageBuffer& source, KSImageBuffer& destination) const;

    // True when the table is allocated for the current type, size and strides.
    bool hasUsableTable() const;

    uint32_t lutSize = 0;
    int32_t lutType = 0; // 0 none, 1 one-dimensional, 3 three-dimensional
    std::unique_ptr<float[]> lutTable;
    bool fourChannelEntries = false;
    uint32_t entryStride = 0; // floats per entry
    uint32_t rowStride = 0; // 3-D: one step of green
    uint32_t planeStride = 0; // 3-D: one step of blue
    float domainMin[3] = {0.0f, 0.0f, 0.0f};
    float domainMax[3] = {1.0f, 1.0f, 1.0f};
    float channelScale[3] = {1.0f, 1.0f, 1.0f}; // what normalize1D divided by; informational
    int32_t tetrahedral = 1;
    LutKernel kernelKind = LutKernel::PreviousReference;
    float opacity = 1.0f;

private:
    bool sizeFitsType(unsigned size) const;
    size_t allocatedFloats = 0;
};
