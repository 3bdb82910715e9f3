// Arbitrary bytes as a lens name from image metadata: the name parser ends at once whatever
// the blank runs, writes its outputs only on success and reads a name as its collapsed form;
// the word comparer scores within 0 to 100 and a name against itself at 100. The same bytes
// as a lens selection value (kept in an edit): what parses writes a value that reads back.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include <QString>

#include "FrameworkLib/lensprofiles/LensNameParser.h"
#include "FrameworkLib/lensprofiles/LensProfileManager.h"
#include "FrameworkLib/lensprofiles/LensfunStrCmp.h"
#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString name = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    const LensNameParser& parser = LensNameParser::instance();
    double a[3] = {-7, -7, -7};
    if (!parser.parse(name, a[0], a[1], a[2])) {
        for (double v : a)
            FUZZ_CHECK(v == -7);
    } else {
        for (double v : a)
            FUZZ_CHECK(!std::isnan(v));
    }
    double b[3] = {-7, -7, -7};
    const bool again = parser.parse(LensNameParser::normalized(name), b[0], b[1], b[2]);
    FUZZ_CHECK(again == (parser.ruleFor(name) != 0));
    for (int i = 0; i < 3; ++i)
        FUZZ_CHECK(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i])));

    QSet<QString> words;
    LensfunFuzzyStrCmp::Split(name, words);
    const LensfunFuzzyStrCmp all(name, true);
    const LensfunFuzzyStrCmp some(name, false);
    FUZZ_CHECK(all.FuzzyWordCompare(name) == (words.isEmpty() ? 0 : 100));
    const int half = some.FuzzyWordCompare(name.left(name.size() / 2));
    FUZZ_CHECK(half >= 0 && half <= 100);

    QString maker = QStringLiteral("-"), model = maker, crop = maker;
    // Texts with lone surrogates cannot pass through UTF-8 unchanged; they are left out.
    auto utf8Safe = [](const QString& t) { return QString::fromUtf8(t.toUtf8()) == t; };
    if (parseLensSelection(name, maker, model, crop)) {
        if (!utf8Safe(maker) || !utf8Safe(model) || !utf8Safe(crop))
            return 0;
        QString m2, mo2, c2;
        FUZZ_CHECK(parseLensSelection(lensSelectionValue(maker, model, crop), m2, mo2, c2));
        FUZZ_CHECK(m2 == maker && mo2 == model && c2 == crop);
    } else {
        FUZZ_CHECK(maker == QStringLiteral("-") && model == maker && crop == maker);
    }
    return 0;
}
