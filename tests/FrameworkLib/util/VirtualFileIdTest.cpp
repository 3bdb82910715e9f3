#include <gtest/gtest.h>

#include <limits>

#include "FrameworkLib/util/VirtualFileId.h"

TEST(VirtualFileId, TextForm)
{
    EXPECT_EQ(VirtualFileId().toString(), "");
    EXPECT_EQ(VirtualFileId::fromString(""), VirtualFileId());
    EXPECT_EQ(VirtualFileId::fromString("0/12/345").components(), QVector<qint64>({0, 12, 345}));
    EXPECT_EQ(VirtualFileId::fromString("0/12/345").toString(), "0/12/345");
    EXPECT_EQ(VirtualFileId::fromString("0//2").components(), QVector<qint64>({0, 0, 2}));
    EXPECT_EQ(VirtualFileId::fromString("/5").components(), QVector<qint64>({0, 5}));
    EXPECT_EQ(VirtualFileId::fromString("0/x/-7").components(), QVector<qint64>({0, 0, -7}));
    EXPECT_EQ(VirtualFileId::fromString("42").components().size(), 1);
    EXPECT_EQ(VirtualFileId::fromString("42").toString(), "");
    const VirtualFileId back = VirtualFileId::fromString(VirtualFileId::fromString("0/1/-2").toString());
    EXPECT_EQ(back.components(), QVector<qint64>({0, 1, -2}));
}

TEST(VirtualFileId, OrderOfMastersCopiesAndBranches)
{
    VirtualFileId m;
    const qint64 t = 1700000000000;
    VirtualFileId c1 = VirtualFileId::createChild(m, t);
    VirtualFileId c2 = VirtualFileId::createChild(m, t);
    EXPECT_EQ(m.childCounter(), 2);
    EXPECT_EQ(c2.components().last(), t + 1);
    VirtualFileId c11 = VirtualFileId::createChild(c1, t + 5);
    VirtualFileId c12 = VirtualFileId::createChild(c1, t + 5);
    VirtualFileId c21 = VirtualFileId::createChild(c2, t + 5);

    EXPECT_LT(m, c1);
    EXPECT_LT(m, c2);
    EXPECT_LT(c2, c1);
    EXPECT_LT(c1, c11);
    EXPECT_LT(c2, c11);
    EXPECT_LT(c12, c11);
    EXPECT_LT(c21, c11);
    EXPECT_LT(c21, c12);
    EXPECT_EQ(VirtualFileId(), VirtualFileId());
    EXPECT_EQ(VirtualFileId::fromString("3"), VirtualFileId::fromString("9"));

    VirtualFileId m2;
    VirtualFileId a = VirtualFileId::createChild(m, t);
    VirtualFileId b = VirtualFileId::createChild(m2, t + 2); // m already made two children
    EXPECT_TRUE(a <= b && b <= a);
}

TEST(VirtualFileId, CompareGivesOnlySignsAndDoesNotOverflow)
{
    const qint64 lo = std::numeric_limits<qint64>::min();
    const qint64 hi = std::numeric_limits<qint64>::max();
    const VirtualFileId a = VirtualFileId::fromString(QString("0/%1").arg(lo));
    const VirtualFileId b = VirtualFileId::fromString(QString("0/%1").arg(hi));
    EXPECT_EQ(VirtualFileId::compare(a, b), 1); // the greater stamp sorts first
    EXPECT_EQ(VirtualFileId::compare(b, a), -1);
    EXPECT_EQ(VirtualFileId::compare(a, a), 0);
    EXPECT_EQ(VirtualFileId::compare(VirtualFileId(), a), -1);
    EXPECT_EQ(VirtualFileId::compare(a, VirtualFileId()), 1);
}
