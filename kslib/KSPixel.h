#pragma once

#include <algorithm>

#include "kslib/KSPixelOrg.h"

// One pixel: an organisation and a pointer to its first sample, either into an
// image (an iterator's current pixel) or to its own storage (a free-standing value
// such as a fill colour or an accumulator).
template <typename T> class Pixel
{
public:
    static constexpr int kStorageSamples = 6;

    PixelOrganization organization;
    T storage[kStorageSamples] = {};
    T* samples = storage;

    Pixel() = default;
    explicit Pixel(const PixelOrganization& org) : organization(org) {}
    Pixel(const PixelOrganization& org, T* s) : organization(org), samples(s) {}
    // A copy of a free-standing pixel owns its own copy of the values.
    Pixel(const Pixel& o) : organization(o.organization)
    {
        std::copy(o.storage, o.storage + kStorageSamples, storage);
        samples = o.samples == o.storage ? storage : o.samples;
    }
    Pixel& operator=(const Pixel& o)
    {
        if (this != &o) {
            organization = o.organization;
            std::copy(o.storage, o.storage + kStorageSamples, storage);
            samples = o.samples == o.storage ? storage : o.samples;
        }
        return *this;
    }

    // Whether a free-standing pixel of this organisation fits its storage.
    static bool FitsStorage(const PixelOrganization& org) { return org.channelCount <= kStorageSamples; }

    T& operator[](int k) { return samples[k]; }
    const T& operator[](int k) const { return samples[k]; }
    int OpacityIndex() const { return organization.OpacityIndex(); }
    T& Opacity() { return samples[OpacityIndex()]; }
    T Opacity() const { return samples[OpacityIndex()]; }
    void Clear()
    {
        for (int k = 0; k < organization.channelCount; ++k)
            samples[k] = T(0);
    }

    // top over bottom into this pixel (8 and 16 bit). Colour samples are indices
    // 0 .. colorChannels-1; the top pixel must have opacity.
    void CompositeFramebuffer(const Pixel& top, const Pixel& bottom);
};
