#include <gtest/gtest.h>

#include "FrameworkLib/mediaitems/MediaItemPropertyID.h"

using P = MediaItemPropertyID;

TEST(MediaItemPropertyID, CodesAreFourCharacters)
{
    struct Case
    {
        P id;
        const char* text;
    };
    const Case cases[] = {
        {P::MPR_FileName, "exif"},
        {P::MPR_FilePath, "exig"},
        {P::MPR_Path, "exih"},
        {P::MPR_FileExtension, "exii"},
        {P::MPR_CaptureTime, "exil"},
        {P::MPR_WhitePoint, "exim"},
        {P::MPR_UncroppedDimensions, "exio"},
        {P::MPR_Dimensions, "exip"},
        {P::MPR_Validity, "exir"},
        {P::MPR_RenderParamsHistory, "exiv"},
        {P::MPR_RenderParams, "exiw"},
        {P::MPR_VirtualPaths, "exiy"},
        {P::MPR_CollectionPaths, "exi{"},
        {P::MPR_Query, "exi|"},
        {P::MPR_CopyName, "exi~"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MediaItemProperties::idText(c.id), QString::fromLatin1(c.text)) << c.text;
    EXPECT_EQ(MediaItemProperties::idText(P::MPR_StarRating), QStringLiteral("0x65786982"));
    EXPECT_EQ(quint32(P::MPR_Path), 1702390120u);
    EXPECT_EQ(quint32(P::MPR_VirtualPaths), 1702390137u);
}

TEST(MediaItemPropertyID, DatabaseAttributeRange)
{
    EXPECT_EQ(quint32(P::MPR_DatabaseAttributesLast) - quint32(P::MPR_DatabaseAttributesBase), 23u);
    EXPECT_FALSE(MediaItemProperties::isDatabaseAttribute(P::MPR_DatabaseAttributesBase));
    EXPECT_FALSE(MediaItemProperties::isDatabaseAttribute(P::MPR_DatabaseAttributesLast));
    EXPECT_EQ(MediaItemProperties::attributeNumber(P::MPR_CopyName), 1);
    EXPECT_EQ(MediaItemProperties::attributeNumber(P::MPR_Flash), 22);
    EXPECT_EQ(MediaItemProperties::attributeNumber(P::MPR_FocusDistance), 0);
}

TEST(MediaItemPropertyID, AttributeTypesTable)
{
    const int s = QMetaType::QString, i = QMetaType::Int, f = QMetaType::Float;
    ASSERT_EQ(s, 10);
    ASSERT_EQ(i, 2);
    ASSERT_EQ(f, 38);
    const QVector<int> expected{s, s, s, i, i, s, i, s, s, s, s, s, s, s, f, f, s, i, f, s, s, i};
    EXPECT_EQ(databaseAttributeTypes(), expected);
    ASSERT_EQ(databaseAttributeTypes().size(), MediaItemProperties::AttributeCount);
    // Spot checks by identifier.
    const auto typeOf = [](P id) { return databaseAttributeTypes()[int(quint32(id) - quint32(P::MPR_CopyName))]; };
    EXPECT_EQ(typeOf(P::MPR_Orientation), i);
    EXPECT_EQ(typeOf(P::MPR_35mmFocalLength), f);
    EXPECT_EQ(typeOf(P::MPR_ShutterTime), s);
    EXPECT_EQ(typeOf(P::MPR_FStop), f);
    EXPECT_EQ(typeOf(P::MPR_Flash), i);
}

TEST(MediaItemPropertyID, SearchCriteriaAreConstantQueries)
{
    EXPECT_EQ(MediaItemProperties::searchCriterionQuery(P::MPR_IsVirtualCopy, true),
              QStringLiteral("SELECT E.Id FROM Edits E WHERE Master!=Id"));
    EXPECT_EQ(MediaItemProperties::searchCriterionQuery(P::MPR_IsVirtualCopy, false),
              QStringLiteral("SELECT E.Id FROM Edits E WHERE Master=Id"));
    EXPECT_EQ(MediaItemProperties::searchCriterionQuery(P::MPR_HasEdits, true),
              QStringLiteral("SELECT E.Id FROM Edits E WHERE E.HasEdits"));
    EXPECT_EQ(MediaItemProperties::searchCriterionQuery(P::MPR_HasEdits, false),
              QStringLiteral("SELECT E.Id FROM Edits E WHERE NOT E.HasEdits"));
    EXPECT_TRUE(MediaItemProperties::searchCriterionQuery(P::MPR_Title, true).isNull());
    EXPECT_TRUE(MediaItemProperties::isSearchOnly(P::MPR_IsCropped));
    EXPECT_FALSE(MediaItemProperties::isSearchOnly(P::MPR_Title));
}
