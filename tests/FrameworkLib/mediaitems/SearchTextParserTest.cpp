#include <gtest/gtest.h>

#include <random>

#include "FrameworkLib/mediaitems/SearchTextParser.h"

namespace {

using Extractor = QString (*)(const QString&, SearchValue&, bool&);

struct ExtractCase
{
    const char* name;
    Extractor extract;
    const char* input;
    bool found;
    QVariant value; // the number or text found; unused when not found
    const char* rest;
};

// The value an extractor found, as a plain variant for comparison.
QVariant plain(const SearchValue& v)
{
    if (const auto* s = v.as<SVDSimple>())
        return s->value;
    if (const auto* s = v.as<SVDString>())
        return s->text;
    return QVariant();
}

} // namespace

TEST(SearchTextParserTest, ExtractorsFindFirstPieceAndKeepSurroundingSpace)
{
    const Extractor iso = &SearchTextParser::extractISO;
    const Extractor fstop = &SearchTextParser::extractFStop;
    const Extractor expo = &SearchTextParser::extractExposureTime;
    const Extractor mail = &SearchTextParser::extractContactEmail;
    const QVariant none;
    const ExtractCase cases[] = {
        {"iso", iso, "IsO 3200", true, QVariant(qint32(3200)), ""},
        {"iso spaces", iso, " IsO 3200 ", true, QVariant(qint32(3200)), "  "},
        {"iso glued", iso, "IsO3200", true, QVariant(qint32(3200)), ""},
        {"iso between", iso, "a iso3200 b", true, QVariant(qint32(3200)), "a  b"},
        {"iso letters after", iso, "IsO 3200a", false, none, "IsO 3200a"},
        {"iso letters before", iso, "aIsO 3200", false, none, "aIsO 3200"},
        {"iso no number", iso, "IsO abc", false, none, "IsO abc"},
        {"iso beyond 32 bits", iso, "iso 99999999999", false, none, "iso 99999999999"},
        {"fstop", fstop, "f/5.6", true, QVariant(5.6f), ""},
        {"fstop upper", fstop, "F/20", true, QVariant(20.0f), ""},
        {"fstop two decimals", fstop, "f/1.44", true, QVariant(1.44f), ""},
        {"fstop between", fstop, "a f/5.6 b", true, QVariant(5.6f), "a  b"},
        {"fstop glued after", fstop, "f/5.6a", false, none, "f/5.6a"},
        {"fstop glued before", fstop, "af/5.6", false, none, "af/5.6"},
        {"fstop three decimals", fstop, "f/5.678", false, none, "f/5.678"},
        {"fstop four digits", fstop, "f/1235", false, none, "f/1235"},
        {"exposure s", expo, "1/250 s", true, QVariant(QStringLiteral("1/250 s")), ""},
        {"exposure seconds", expo, "1/250 seconds", true, QVariant(QStringLiteral("1/250 s")), ""},
        {"exposure sec", expo, "1/250 sec", true, QVariant(QStringLiteral("1/250 s")), ""},
        {"exposure bare fraction", expo, "1/250", true, QVariant(QStringLiteral("1/250 s")), ""},
        {"exposure secs", expo, "8 secs", true, QVariant(QStringLiteral("8 s")), ""},
        {"exposure glued unit", expo, "8sec", true, QVariant(QStringLiteral("8 s")), ""},
        {"exposure tab", expo, "8\tseconds", true, QVariant(QStringLiteral("8 s")), ""},
        {"exposure long", expo, "1800 s", true, QVariant(QStringLiteral("1800 s")), ""},
        {"exposure between", expo, "a 1/250 sec b", true, QVariant(QStringLiteral("1/250 s")), "a  b"},
        {"exposure bare number", expo, "2", false, none, "2"},
        {"exposure unit glued to letters", expo, "8 secsx", false, none, "8 secsx"},
        {"exposure three parts", expo, "4/1/2", false, none, "4/1/2"},
        {"exposure date", expo, "1/2/14", false, none, "1/2/14"},
        {"mail alone", mail, "ann@example.org", true, QVariant(QStringLiteral("ann@example.org")), ""},
        {"mail between", mail, "to ann@example.org now", true, QVariant(QStringLiteral("ann@example.org")), "to  now"},
        {"mail bare at", mail, "ann@", false, none, "ann@"},
    };
    for (const ExtractCase& c : cases) {
        SCOPED_TRACE(c.name);
        SearchValue value;
        bool found = !c.found;
        const QString rest = c.extract(QString::fromUtf8(c.input), value, found);
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(rest, QString::fromUtf8(c.rest));
        if (c.found) {
            // The type matters: the catalogue holds f-stops as float, ISO as int.
            EXPECT_EQ(plain(value).userType(), c.value.userType());
            EXPECT_EQ(plain(value), c.value);
        }
    }
}

TEST(SearchTextParserTest, WholeFStopIsHalfOpenRangeOverFloats)
{
    SearchValue value;
    bool found = false;
    EXPECT_EQ(SearchTextParser::extractFStop(QStringLiteral("f/5."), value, found), QString());
    ASSERT_TRUE(found);
    ASSERT_EQ(value.type(), SearchValueType::Range);
    EXPECT_TRUE(value.matches(5.0f));
    EXPECT_TRUE(value.matches(5.9f));
    EXPECT_FALSE(value.matches(4.9f));
    EXPECT_FALSE(value.matches(6.0f));
}

TEST(SearchTextParserTest, ExactTokens)
{
    struct Case
    {
        const char* input;
        QStringList tokens;
        const char* rest;
    } cases[] = {
        {"\"\"", {QString()}, ""},
        {"ab\"word\"12", {}, "ab\"word\"12"},
        {"one \"two\" three \"four\" five \"six", {"two", "four"}, "one  three  five \"six"},
        {"\"a\"b c\td\"", {"a\"b c\td"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        QStringList tokens{QStringLiteral("stale")};
        EXPECT_EQ(SearchTextParser::extractExactTokens(QString::fromUtf8(c.input), tokens), QString::fromUtf8(c.rest));
        EXPECT_EQ(tokens, c.tokens);
    }
    // The lone quote reaches the free tokens with its word.
    EXPECT_EQ(SearchTextParser(QStringLiteral("one \"two\" five \"six")).tokens(),
              QStringList({QStringLiteral("one"), QStringLiteral("five"), QStringLiteral("\"six")}));
}

TEST(SearchTextParserTest, PathFragments)
{
    const struct
    {
        const char* s;
        bool fragment;
    } cases[] = {{"a/b", true}, {"a", false},      {"26/8", false}, {"26/8/2016", false}, {"26/8/2016/12", true},
                 {"/", false},  {"photos/", true}, {"/12", false},  {"1/2/x", true}};
    for (const auto& c : cases)
        EXPECT_EQ(SearchTextParser::isPathFragment(QString::fromUtf8(c.s)), c.fragment) << c.s;
}

TEST(SearchTextParserTest, TokensSplitAtAsciiSpaceHashAndStar)
{
    EXPECT_EQ(SearchTextParser::extractTokens(QStringLiteral("  Äpfel#tree*\x0B\"x\",y\r\n")),
              QStringList({QStringLiteral("äpfel"), QStringLiteral("tree"), QStringLiteral("\"x\",y")}));
    // A no-break space is not ASCII white space and stays inside the token.
    EXPECT_EQ(SearchTextParser::extractTokens(QStringLiteral("a\u00A0b")).size(), 1);
}

TEST(SearchTextParserTest, FullParse)
{
    const QString phrase = QStringLiteral("\"Merry Christmas\"");
    const QString mail = QStringLiteral("Ann@Example.org");
    const QString all
        = QStringLiteral("bogus pictures/christmas documents/img f/5.6 iso 3200 1/15 s %1 %2 text").arg(phrase, mail);
    const SearchTextParser parser(all);
    EXPECT_EQ(parser.tokens(), QStringList({QStringLiteral("bogus"), QStringLiteral("text")}));
    EXPECT_EQ(parser.exactTokens(), QStringList({QStringLiteral("merry christmas")}));
    const SearchTextParser::Properties& p = parser.properties();
    EXPECT_EQ(p.size(), 5);
    EXPECT_EQ(p.value(MediaItemPropertyID::MPR_FStop), SearchValue::number(5.6f));
    EXPECT_EQ(p.value(MediaItemPropertyID::MPR_ISO), SearchValue::number(qint32(3200)));
    EXPECT_EQ(p.value(MediaItemPropertyID::MPR_ExposureTime), SearchValue::string(QStringLiteral("1/15 s")));
    EXPECT_EQ(p.value(MediaItemPropertyID::MPR_ContactEMail), SearchValue::string(QStringLiteral("ann@example.org")));
    const SearchValue pathValue = p.value(MediaItemPropertyID::MPR_Path);
    const auto* paths = pathValue.as<SVDStringSet>();
    ASSERT_NE(paths, nullptr);
    EXPECT_EQ(paths->strings, QStringList({QStringLiteral("documents/img"), QStringLiteral("pictures/christmas")}));
    EXPECT_EQ(paths->mode, StringMatchMode::Contains);
    EXPECT_TRUE(paths->matches(QStringLiteral("/Volumes/X/Pictures/Christmas/2016/")));

    const SearchTextParser noPaths(QStringLiteral("bogus f/5.6 iso 3200 1/15 s %1 %2 text").arg(phrase, mail));
    EXPECT_EQ(noPaths.properties().size(), 4);
    EXPECT_FALSE(noPaths.properties().contains(MediaItemPropertyID::MPR_Path));

    // Both options: free tokens only, phrases split like other text.
    const SearchTextParser plainWords(all, SearchTextParser::SkipProperties | SearchTextParser::SkipExactTokens);
    EXPECT_TRUE(plainWords.properties().isEmpty());
    EXPECT_TRUE(plainWords.exactTokens().isEmpty());
    EXPECT_EQ(plainWords.tokens(), SearchTextParser::extractTokens(all));

    // A second phrase of a kind stays in the text as words.
    EXPECT_EQ(SearchTextParser(QStringLiteral("iso 100 iso 200")).tokens(),
              QStringList({QStringLiteral("iso"), QStringLiteral("200")}));
}

TEST(SearchTextParserTest, RandomTextsOfQuotesAndControlsParse)
{
    const QString alphabet = QStringLiteral("ab \"\",;\t\n\r\x01\x7f/f.1");
    std::mt19937 random(93);
    std::uniform_int_distribution<int> pick(0, alphabet.size() - 1);
    for (int round = 0; round < 20; ++round) {
        QString text;
        for (int i = 0; i < 1000; ++i)
            text += alphabet.at(pick(random));
        const SearchTextParser parser(text);
        for (const QString& token : parser.tokens()) {
            EXPECT_FALSE(token.isEmpty());
            EXPECT_FALSE(token.contains(QLatin1Char('\t')));
        }
    }
}
