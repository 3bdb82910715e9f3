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

    // The rows the table's description gives in full.
    const std::pair<int, std::array<int64_t, 8>> given[] = {
        {1, {1, 88, 80, 80, 20, 20, 2, 0}},        {2, {1, 88, 80, 80, 20, 20, 5, 0}},
        {38, {36, 72, 96, 128, 36, 36, 26, 2}},    {75, {60, 72, 96, 128, 36, 36, 59, 2}},
        {104, {83, 72, 96, 128, 36, 36, 87, 2}},   {105, {83, 72, 96, 128, 36, 36, 96, 2}},
        {147, {131, 0, 176, 176, 90, 90, 136, 4}}, {237, {1, 0, 0, 0, 0, 0, 2, 0}},
        {238, {1, 0, 0, 0, 0, 0, 8, 0}},           {239, {0, 0, 0, 0, 0, 0, 241, 12}},
        {240, {0, 0, 0, 0, 0, 0, 242, 24}},        {241, {0, 0, 0, 0, 0, 0, 225, 18}},
        {297, {72, 72, 43, 68, 36, 48, 75, 6}},    {318, {255, 64, 45, 128, 44, 64, 75, 6}},
        {547, {0, 0, 0, 0, 0, 0, 0, 1}},           {548, {0, 0, 72, 72, 83, 83, 0, 1}},
        {556, {0, 64, 17, 17, 44, 44, 0, 0}},      {557, {0, 88, 100, 100, 32, 32, 0, 0}},
    };
    for (const auto& g : given)
        EXPECT_EQ(first[size_t(g.first - 1)].values, g.second) << g.first;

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
