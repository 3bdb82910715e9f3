#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include <exiv2/exiv2.hpp>

// One lens of one maker's identification table: its name and the eight maker-note values
// that identify it, in the order LensIDNumber, LensFStops, MinFocalLength, MaxFocalLength,
// MaxApertureAtMinFocal, MaxApertureAtMaxFocal, MCUVersion, LensType.
struct NikonLensRecord
{
    const char* name; // a constant of the table; never copied
    std::array<int64_t, 8> values;

    bool operator==(const NikonLensRecord& o) const { return values == o.values && std::strcmp(name, o.name) == 0; }
};

// The built-in table, 557 records in a fixed order; a new list on every call.
std::vector<NikonLensRecord> nikonLensTable();

// The lens name of an image from the eight lens entries of its maker note: the first record
// whose values all match, else the printed "Exif.Nikon3.Lens" entry, else empty.
QString nikonLensName(const Exiv2::ExifData& exif);

// The generated rows behind the table.
struct NikonLensRow
{
    const char* name;
    std::array<uint8_t, 8> values;
};
constexpr int kNikonLensRowCount = 557;
extern const NikonLensRow kNikonLensRows[kNikonLensRowCount];
