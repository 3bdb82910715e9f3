#include "FrameworkLib/metadata/NikonLensTable.h"

std::vector<NikonLensRecord> nikonLensTable()
{
    std::vector<NikonLensRecord> table;
    table.reserve(kNikonLensRowCount);
    for (const NikonLensRow& row : kNikonLensRows) {
        NikonLensRecord record{row.name, {}};
        for (size_t i = 0; i < row.values.size(); ++i)
            record.values[i] = row.values[i];
        table.push_back(record);
    }
    return table;
}

QString nikonLensName(const Exiv2::ExifData& exif)
{
    static const char* const keys[8] = {"Exif.NikonLd3.LensIDNumber",
                                        "Exif.NikonLd3.LensFStops",
                                        "Exif.NikonLd3.MinFocalLength",
                                        "Exif.NikonLd3.MaxFocalLength",
                                        "Exif.NikonLd3.MaxApertureAtMinFocal",
                                        "Exif.NikonLd3.MaxApertureAtMaxFocal",
                                        "Exif.NikonLd3.MCUVersion",
                                        "Exif.Nikon3.LensType"};
    std::array<int64_t, 8> values{};
    bool complete = true;
    for (size_t i = 0; i < 8 && complete; ++i) {
        const auto it = exif.findKey(Exiv2::ExifKey(keys[i]));
        complete = it != exif.end() && it->size() != 0;
        if (complete)
            values[i] = int64_t(it->toLong(0));
    }
    if (complete) {
        for (const NikonLensRecord& record : nikonLensTable()) {
            if (record.values == values)
                return QString::fromLatin1(record.name);
        }
    }
    const auto lens = exif.findKey(Exiv2::ExifKey("Exif.Nikon3.Lens"));
    if (lens == exif.end() || lens->size() == 0)
        return QString();
    return QString::fromUtf8(lens->print(&exif).c_str());
}
