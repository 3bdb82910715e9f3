#include "GenFilter/BaseGraphicsApplication.h"

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

TEST(ProductResources, TheBundleHoldsWhatTheProgramNames)
{
    QFile credits(":/credits.txt");
    ASSERT_TRUE(credits.open(QIODevice::ReadOnly));
    const QByteArray text = credits.readAll();
    for (const char* library : {"Qt 5.15", "LibRaw", "Exiv2", "Little CMS", "SQLite", "Open Sans", "lensfun"})
        EXPECT_TRUE(text.contains(library)) << library;
    EXPECT_TRUE(QFile::exists(":/analyticsDisclaimer.htm"));

    struct Image
    {
        const char* path;
        int width;
    };
    const Image images[] = {
        {":/icons/strovan.png", 32},
        {":/icons/strovan@2x.png", 64},
        {":/icons/actions/ok.png", 16},
        {":/icons/actions/ok@2x.png", 32},
        {":/cursors/crosshair.png", 32},
        {":/cursors/hand.png", 32},
        {":/error", 64},
        {":/error@2x", 128},
        {":/corrupt@2x", 128},
        {":/unsupported-video@2x", 128},
        {":/corner", 12},
        {":/corner-large", 24},
        {":/disk-header", 200},
    };
    for (const Image& image : images)
        EXPECT_EQ(QImage(image.path).width(), image.width) << image.path;
}

TEST(ProductResources, ReleasingAHoldKeepsTheBundleForTheOthers)
{
    // The program holds the bundle from its load; a filter's release must not drop it.
    const int held = BaseGraphicsApplication::productResourceUsers();
    ASSERT_GE(held, 1);
    BaseGraphicsApplication::registerProductResources();
    BaseGraphicsApplication::unregisterProductResources();
    EXPECT_EQ(BaseGraphicsApplication::productResourceUsers(), held);
    EXPECT_TRUE(QFile::exists(":/credits.txt"));
}
