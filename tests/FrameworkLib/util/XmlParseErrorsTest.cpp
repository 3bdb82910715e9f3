#include <gtest/gtest.h>

#include <QXmlStreamReader>

#include "FrameworkLib/util/XmlParseErrors.h"

TEST(XmlParseErrors, ConversionsRecordWhatDoesNotRead)
{
    XmlParseErrors e;
    const QString t = "True", seven = "7", five = "5", four = "4.0", d = "2.5", bad = "x", empty = "";
    EXPECT_FALSE(e.toBool(QStringRef(&t)));
    EXPECT_EQ(e.toInt(QStringRef(&seven), 0, 5), 0);
    EXPECT_EQ(e.toInt(QStringRef(&five), 0, 5), 5);
    EXPECT_EQ(e.toInt(QStringRef(&four), 0, 5), 0);
    EXPECT_DOUBLE_EQ(e.toDouble(QStringRef(&d)), 2.5);
    EXPECT_EQ(e.toDouble(QStringRef(&bad)), 0.0);
    EXPECT_EQ(e.toDouble(QStringRef(&empty)), 0.0);
    EXPECT_EQ(e.messages(), QStringList({"True", "7", "4.0", "x", ""}));
    e.unexpectedToken("Characters");
    e.unexpectedElement("Foo");
    e.prematureEnd();
    EXPECT_EQ(
        e.messages().mid(5),
        QStringList({"Unexpected token type: Characters", "Unexpected element: Foo", "Found premature end of stream"}));
    e.clear();
    EXPECT_FALSE(e.hasErrors());
}

TEST(XmlParseErrors, NonFiniteNumbersDoNotRead)
{
    // Qt's conversion accepts these with ok set; a reader must never hand them on.
    XmlParseErrors e;
    const QStringList texts = {"inf", "-inf", "nan", "NaN", "1e999"};
    for (const QString& t : texts)
        EXPECT_EQ(e.toDouble(QStringRef(&t)), 0.0) << t.toStdString();
    EXPECT_EQ(e.messages(), texts);
}

TEST(XmlParseErrors, CheckAttributes)
{
    QXmlStreamReader r(QStringLiteral("<e a=\"1\" b=\"2\" c=\"3\"/>"));
    while (!r.isStartElement())
        r.readNext();
    XmlParseErrors e;
    e.checkAttributes(r.attributes(), {"a", "c"});
    e.checkAttributes(r.attributes(), {"a", "c"});
    EXPECT_EQ(e.messages(), QStringList({"b", "b"}));
    EXPECT_TRUE(e.hasErrors());
}
