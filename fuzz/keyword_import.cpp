// A keyword-sets file, a one-set document or a keyword text, as read from disk: no crash,
// nothing refused gets in, and every accepted keyword survives the trip through the
// export formats.
#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QList>

#include "FrameworkLib/collections/KeywordSetsFile.h"
#include "FuzzCheck.h"

namespace {

void checkKeywords(const VirtualPathList& keywords)
{
    for (const VirtualPath& keyword : keywords)
        FUZZ_CHECK(KeywordSetsFile::isAcceptable(keyword));
    // Text export reads back into the same keywords (ancestors added), for levels that the
    // line format can hold.
    VirtualPathList plain;
    for (const VirtualPath& keyword : keywords) {
        const QString joined = keyword.fragments().join(QString());
        if (!joined.contains(QLatin1Char('\t')) && !joined.contains(QLatin1Char('\n'))
            && !joined.contains(QLatin1Char('\r')))
            plain << keyword;
    }
    const QStringList lines = KeywordSetsFile::textLines(KeywordSetsFile::keywordsToText(QString(), plain));
    const VirtualPathList back = KeywordSetsFile::decodeText(lines);
    for (const VirtualPath& keyword : qAsConst(plain))
        FUZZ_CHECK(back.contains(keyword));
    // The one-set document reads back as it was.
    KeywordSetsFile::Set set;
    FUZZ_CHECK(KeywordSetsFile::decodeSet(KeywordSetsFile::keywordsToJson(QStringLiteral("n"), keywords), &set));
    FUZZ_CHECK(set.keywords == keywords);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));

    QList<KeywordSetsFile::Set> sets;
    if (KeywordSetsFile::decode(bytes, &sets)) {
        for (const KeywordSetsFile::Set& set : qAsConst(sets)) {
            FUZZ_CHECK(!set.name.isEmpty());
            checkKeywords(set.keywords);
        }
    }

    KeywordSetsFile::Set set;
    if (KeywordSetsFile::decodeSet(bytes, &set)) {
        FUZZ_CHECK(!set.name.isEmpty());
        checkKeywords(set.keywords);
    }

    checkKeywords(KeywordSetsFile::decodeText(KeywordSetsFile::textLines(bytes)));
    (void)KeywordSetsFile::exportFileName(QString::fromUtf8(bytes), QStringLiteral("txt"));
    return 0;
}
