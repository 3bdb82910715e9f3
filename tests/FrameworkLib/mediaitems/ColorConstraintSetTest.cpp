#include <gtest/gtest.h>

#include "FrameworkLib/mediaitems/ColorConstraintSet.h"

#include <QJsonDocument>

#include <cmath>

namespace {
QJsonArray json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).array();
}
} // namespace

TEST(ColorConstraintSet, TextForms)
{
    ColorConstraintSet set;
    EXPECT_EQ(set.toString(), "[]");
    set.addPod(LCHpod());
    EXPECT_EQ(set.toString(), "[1,[1,0,0,6.28319,6.28319,-0.1,0,1,1.1,-0.07,0,0.7,0.77],0,0]");

    ColorConstraintSet sensitive;
    sensitive.setSensitivity(2.5);
    EXPECT_EQ(sensitive.toString(), "[0,2.5,0]");

    ColorConstraintSet back;
    ASSERT_TRUE(back.fromJson(json("[1,[1,0,0,6.28319,6.28319,-0.1,0,1,1.1,-0.07,0,0.7,0.77],0,0]")));
    ASSERT_EQ(back.pods().size(), 1);
    EXPECT_FLOAT_EQ(back.pod(1).hue.point(3), 6.2831855f);
    EXPECT_EQ(*back.pods().value(1), LCHpod());
}

TEST(ColorConstraintSet, Reader)
{
    struct Case
    {
        const char* text;
        bool ok;
        int pods;
        double sensitivity;
    };
    const Case cases[] = {
        {"[0,2.5,0]", true, 0, 2.5},
        {"[0,12,0]", true, 0, 10},
        {"[0,-1,0]", true, 0, 0},
        {"[2,[1,0,0,1,2,0,0,1,1,0,0,0.5,0.6]]", false, 0, 0},
        {"[1,[0,0,0,1,2,0,0,1,1,0,0,0.5,0.6],3,0]", false, 0, 0},
        {"[1,[1,0,0,1,2,0,0,1,1,0,0,0.5],3,0]", true, 0, 3},
        {"[1,[2.5,0,0,1,2,0,0,1,1,0,0,0.5,0.6],3,0]", false, 0, 0},
        {"[1,[1,1e39,0,1,2,0,0,1,1,0,0,0.5,0.6],3,0]", true, 1, 3},
        {"[1e39,[1,0,0,1,2,0,0,1,1,0,0,0.5,0.6],3,0]", true, 0, 4},
    };
    for (const Case& c : cases) {
        ColorConstraintSet set;
        set.setSensitivity(4);
        EXPECT_EQ(set.fromJson(json(c.text)), c.ok) << c.text;
        EXPECT_EQ(set.pods().size(), c.pods) << c.text;
        EXPECT_EQ(set.sensitivity(), c.sensitivity) << c.text;
        for (const auto& pod : set.pods())
            for (int i = 0; i < 4; ++i)
                EXPECT_TRUE(std::isfinite(pod->hue.point(i))) << c.text;
    }
    ColorConstraintSet kept;
    kept.setSensitivity(4);
    EXPECT_FALSE(kept.fromJson(json("[1]")));
    EXPECT_EQ(kept.sensitivity(), 4.0);
}

TEST(ColorConstraintSet, SolePodWhateverItsKeyAndSharedPods)
{
    ColorConstraintSet set;
    EXPECT_EQ(set.solePod(), nullptr);
    set.setNextKey(2);
    LCHpod narrow;
    narrow.sat.setPoints(0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_EQ(set.addPod(narrow), 2);
    ASSERT_NE(set.solePod(), nullptr);
    EXPECT_EQ(*set.solePod(), narrow);
    EXPECT_EQ(set.addPod(narrow), 2);
    set.addPod(LCHpod());
    EXPECT_EQ(set.solePod(), nullptr);

    // Copies share pods; a replaced pod makes them differ.
    ColorConstraintSet copy = set;
    EXPECT_TRUE(copy.sameAs(set));
    copy.replacePod(2, narrow);
    EXPECT_FALSE(copy.sameAs(set));
    copy.replacePod(9, narrow);
    EXPECT_EQ(copy.pods().size(), 2);
    copy.clear();
    EXPECT_TRUE(copy.pods().isEmpty());
    EXPECT_EQ(copy.nextKey(), 4);
}
