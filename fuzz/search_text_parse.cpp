// Arbitrary typed search text through the search-text parser and each extractor: nothing
// fails, no token is empty or holds a separator, and a found piece leaves a shorter text.
#include "FrameworkLib/mediaitems/SearchTextParser.h"
#include "FuzzCheck.h"
#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const FuzzInput input(data, size);
    const QString text = input.text();

    const SearchTextParser parser(text);
    for (const QString& token : parser.tokens()) {
        FUZZ_CHECK(!token.isEmpty());
        for (QChar c : token)
            FUZZ_CHECK(!SearchTextParser::isTokenSeparator(c));
    }
    FUZZ_CHECK(parser.properties().size() <= 5);

    using Extractor = QString (*)(const QString&, SearchValue&, bool&);
    for (Extractor extract :
         {&SearchTextParser::extractISO, &SearchTextParser::extractFStop, &SearchTextParser::extractExposureTime,
          &SearchTextParser::extractContactEmail, &SearchTextParser::extractPath}) {
        SearchValue value;
        bool found = false;
        const QString rest = extract(text, value, found);
        FUZZ_CHECK(found ? rest.size() < text.size() && !value.isNull() : rest == text);
    }
    QStringList phrases;
    const QString rest = SearchTextParser::extractExactTokens(text, phrases);
    FUZZ_CHECK(rest.size() <= text.size());
    return 0;
}
