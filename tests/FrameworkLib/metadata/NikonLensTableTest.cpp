#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "FrameworkLib/metadata/NikonLensTable.h"

namespace {

// The eight maker-note entries of a lens; a negative value leaves that entry out.
Exiv2::ExifData lensEntries(const std::array<int, 8>& values, const char* printedLens = nullptr)
{
    static const char* const keys[8] = {"Exif.NikonLd3.LensIDNumber",
                                        "Exif.NikonLd3.LensFStops",
                                        "Exif.NikonLd3.MinFocalLength",
                                        "Exif.NikonLd3.MaxFocalLength",
                                        "Exif.NikonLd3.MaxApertureAtMinFocal",
                                        "Exif.NikonLd3.MaxApertureAtMaxFocal",
                                        "Exif.NikonLd3.MCUVersion",
                                        "Exif.Nikon3.LensType"};
    Exiv2::ExifData exif;
    for (size_t i = 0; i < 8; ++i) {
        if (values[i] < 0)
            continue;
        Exiv2::Value::AutoPtr v = Exiv2::Value::create(Exiv2::unsignedByte);
        v->read(std::to_string(values[i]));
        exif.add(Exiv2::ExifKey(keys[i]), v.get());
    }
    if (printedLens) {
        Exiv2::Value::AutoPtr v = Exiv2::Value::create(Exiv2::unsignedRational);
        v->read(printedLens);
        exif.add(Exiv2::ExifKey("Exif.Nikon3.Lens"), v.get());
    }
    return exif;
}

} // namespace

TEST(NikonLensTableTest, TableShapeAndIndependentCopies)
{
    std::vector<NikonLensRecord> first = nikonLensTable();
    ASSERT_EQ(first.size(), 557u);
    EXPECT_STREQ(first.front().name, "AF Nikkor 50mm f/1.8");
    EXPECT_STREQ(first.back().name, "Soligor C/D Macro MC 90mm f/2.5");
    EXPECT_STREQ(first[296].name, "Sigma 17-35mm F2.8-4 EX DG  Aspherical HSM");
    EXPECT_EQ(first[317].values, (std::array<int64_t, 8>{255, 64, 45, 128, 44, 64, 75, 6}));

    // 551 distinct combinations; the six held twice sit at the fixed rows.
    std::map<std::array<int64_t, 8>, int> firstRow;
    std::vector<std::pair<int, int>> shared;
    for (size_t i = 0; i < first.size(); ++i) {
        const auto inserted = firstRow.emplace(first[i].values, int(i) + 1);
        if (!inserted.second)
            shared.emplace_back(inserted.first->second, int(i) + 1);
    }
    EXPECT_EQ(firstRow.size(), 551u);
    std::sort(shared.begin(), shared.end());
    const std::vector<std::pair<int, int>> expected
        = {{57, 479}, {63, 269}, {140, 472}, {478, 480}, {483, 484}, {533, 535}};
    EXPECT_EQ(shared, expected);

    first[0].values[0] = 99;
    first.pop_back();
    const std::vector<NikonLensRecord> second = nikonLensTable();
    EXPECT_EQ(second.size(), 557u);
    EXPECT_EQ(second[0].values[0], 1);
}

TEST(NikonLensTableTest, LookupTakesTheFirstMatchingRecord)
{
    const std::pair<std::array<int, 8>, const char*> cases[] = {
        {{1, 88, 80, 80, 20, 20, 2, 0}, "AF Nikkor 50mm f/1.8"},
        {{1, 88, 80, 80, 20, 20, 5, 0}, "AF Nikkor 50mm f/1.8"},
        {{47, 72, 48, 68, 36, 36, 41, 2}, "AF Zoom-Nikkor 20-35mm f/2.8D IF"},
        {{74, 72, 36, 36, 36, 12, 77, 2}, "Samyang 10mm f/2.8 ED AS NCS CS"},
        {{0, 0, 0, 0, 0, 0, 241, 12},
         "TC-14E [II] or Sigma APO Tele Converter 1.4x EX DG or Kenko Teleplus PRO 300 DG 1.4x"},
        {{0, 0, 0, 0, 0, 0, 0, 1}, "Manual Lens No CPU"},
        {{255, 64, 45, 128, 44, 64, 75, 6}, "Sigma 18-200mm F3.5-6.3 DC"}, // 255 stays 255
        {{72, 72, 43, 68, 36, 48, 75, 6}, "Sigma 17-35mm F2.8-4 EX DG  Aspherical HSM"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nikonLensName(lensEntries(c.first)), QString::fromLatin1(c.second)) << c.second;

    // No match, or an entry missing: the printed lens entry, else nothing.
    EXPECT_EQ(nikonLensName(lensEntries({1, 88, 80, 80, 20, 20, 3, 0})), QString());
    EXPECT_EQ(nikonLensName(lensEntries({1, 88, 80, 80, 20, 20, -1, 0})), QString());
    EXPECT_FALSE(nikonLensName(lensEntries({1, 88, 80, 80, 20, 20, 3, 0}, "50/1 50/1 18/10 18/10")).isEmpty());
}
