#include "GenFilter/BaseGraphicsApplication.h"

#include <QDir>

#include <gtest/gtest.h>

TEST(ProductIdentity, EditionsAndNames)
{
    EXPECT_EQ(BaseGraphicsApplication::editionIndex(), 5);
    EXPECT_EQ(BaseGraphicsApplication::editionName(1), QStringLiteral("Strovan 1"));
    for (int index : {0, -1, 10})
        EXPECT_EQ(BaseGraphicsApplication::editionName(index), QStringLiteral("Strovan 5"));
    EXPECT_EQ(BaseGraphicsApplication::normalizedEditionName(2), QStringLiteral("strovan2"));
    EXPECT_EQ(BaseGraphicsApplication::normalizedEditionName(-1), QStringLiteral("strovan5"));
    EXPECT_EQ(BaseGraphicsApplication::normalizeProductName(QStringLiteral("Qr-s t_5")), QStringLiteral("qrst5"));
    EXPECT_EQ(BaseGraphicsApplication::previousEditionName(), QStringLiteral("Strovan 4"));
    const QStringList previous = BaseGraphicsApplication::previousEditionNames();
    ASSERT_EQ(previous.size(), 4);
    EXPECT_EQ(previous.first(), QStringLiteral("Strovan 4"));
    EXPECT_EQ(BaseGraphicsApplication::aboutLegalText(),
              QString::fromUtf8("Copyright \u00a9 2021 Kessrow Software Ltd. Strovan Software and the Strovan Software "
                                "logo are trademarks of Strovan Software. Strovan is a product of Strovan Software. "
                                "All rights reserved."));
    EXPECT_TRUE(BaseGraphicsApplication::captureTimeFormatLink().endsWith("/safelinks/Strovan2/capture_time_format"));
}

TEST(ProductIdentity, FolderEndings)
{
    EXPECT_TRUE(BaseGraphicsApplication::appDataPath().endsWith(QDir::separator()));
    EXPECT_TRUE(BaseGraphicsApplication::appDataPath().endsWith(QStringLiteral("/Kessrow/Strovan 5/")));
    for (const QString& path : {BaseGraphicsApplication::systemDataPath(), BaseGraphicsApplication::userDataPath(),
                                BaseGraphicsApplication::userCompanyFolder()})
        EXPECT_FALSE(path.endsWith(QLatin1Char('/'))) << path.toStdString();
}

TEST(ProductIdentity, LanguageChoice)
{
    EXPECT_EQ(BaseGraphicsApplication::chooseLocaleName("zh_CN", "de_DE", "en_US"), QStringLiteral("zh_CN"));
    EXPECT_EQ(BaseGraphicsApplication::chooseLocaleName("", "de_DE", "en_US"), QStringLiteral("de_DE"));
    EXPECT_EQ(BaseGraphicsApplication::chooseLocaleName("", "", "en_US"), QStringLiteral("en_US"));
}
