#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include <exiv2/exiv2.hpp>

#include "platform/dng/DngTags.h"

using namespace platform::dng;

// Our table against Exiv2's independent table of the same tags: every name both know must
// carry the same code, and no code may appear twice in ours.
TEST(DngTags, CodesAgreeWithExiv2AndAreUnique)
{
    std::map<std::string, uint16_t> exiv2Codes;
    for (const char* group : {"Image", "Photo"}) {
        for (const Exiv2::TagInfo* t = Exiv2::ExifTags::tagList(group); t && t->tag_ != 0xffff; ++t)
            exiv2Codes.emplace(t->name_, t->tag_);
    }
    std::set<uint16_t> seen;
    int compared = 0;
    const DngTagInfo* table = dngTagTable();
    for (int i = 0; i < dngTagCount(); ++i) {
        const DngTagInfo& tag = table[i];
        EXPECT_TRUE(seen.insert(tag.code).second) << tag.name << " appears twice";
        EXPECT_EQ(findDngTag(tag.code), &tag) << tag.name;
        const auto it = exiv2Codes.find(tag.name);
        if (it != exiv2Codes.end()) {
            EXPECT_EQ(tag.code, it->second) << tag.name;
            ++compared;
        }
    }
    EXPECT_GT(compared, 40); // the table is mostly names Exiv2 knows too
    EXPECT_EQ(findDngTag(1), nullptr);
}
