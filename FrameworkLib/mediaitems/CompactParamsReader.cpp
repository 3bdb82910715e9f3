#include "FrameworkLib/mediaitems/CompactParamsReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/mediaitems/MediaParamsJsonRules.h"
#include "FrameworkLib/mediaitems/ProductFilterHooks.h"
#include "FrameworkLib/mediaitems/SpotFixListForms.h"
#include "FrameworkLib/settings/ParameterKeys.h"
#include "FrameworkLib/settings/ParameterRegistry.h"

namespace {

// Arrays and objects inside a member value are rare (maps, spot lists) and go to Qt's parser.
constexpr int kMaxTreeDepth = 32;

// A member value as scanned. It answers toVariant() and toString() exactly as the
// QJsonValue that Qt's parser makes of the same text.
struct JsonValue
{
    enum Kind
    {
        Text,
        Integer,
        Number,
        True,
        False,
        Null,
        Tree
    };
    Kind kind = Null;
    QString text;
    qint64 integer = 0;
    double number = 0;
    QJsonValue tree;

    QVariant toVariant() const
    {
        switch (kind) {
        case Text: return QVariant(text);
        // QJsonValue keeps integers as qlonglong, and fractions as doubles.
        case Integer: return QVariant(qlonglong(integer));
        case Number:
            if (number != std::trunc(number))
                return QVariant(number);
            // Through QJsonValue, which turns whole doubles into integers (-0 into 0) as the parser's values do.
            return QJsonValue(number).toVariant();
        case True: return QVariant(true);
        case False: return QVariant(false);
        case Null: return QJsonValue(QJsonValue::Null).toVariant();
        case Tree: return tree.toVariant();
        }
        return QVariant();
    }
    QString toString() const { return kind == Text ? text : QString(); }
    QJsonArray toArray() const { return kind == Tree ? tree.toArray() : QJsonArray(); }
};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Well-formed UTF-8 only: no overlong forms, no surrogates, nothing above U+10FFFF.
// False sends the document to the general reader.
bool validUtf8(const char* p, const char* end)
{
    while (p < end) {
        const uchar c = uchar(*p);
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra;
        uint code;
        uint min;
        if ((c & 0xe0) == 0xc0) {
            extra = 1, code = c & 0x1f, min = 0x80;
        } else if ((c & 0xf0) == 0xe0) {
            extra = 2, code = c & 0x0f, min = 0x800;
        } else if ((c & 0xf8) == 0xf0) {
            extra = 3, code = c & 0x07, min = 0x10000;
        } else {
            return false;
        }
        if (end - p <= extra)
            return false;
        for (int i = 1; i <= extra; ++i) {
            const uchar d = uchar(p[i]);
            if ((d & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (d & 0x3f);
        }
        // A byte-order mark is taken out by QString::fromUtf8 at the start of a text; the
        // general reader keeps it: such texts are left to that reader.
        if (code < min || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff) || code == 0xfeff)
            return false;
        p += extra + 1;
    }
    return true;
}

// Exact powers of ten: a decimal of at most 15 digits scaled by one of these is
// rounded once, so it equals what any correctly rounding reader makes of the text.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Walks the compact text. Every method returns false, consuming an unspecified amount, where
// the text leaves the compact form; the reader then gives up and the general reader decides.
class Scanner
{
public:
    Scanner(const char* begin, const char* end) : p_(begin), end_(end) {}

    bool atEnd() const { return p_ == end_; }
    char peek() const { return p_ != end_ ? *p_ : '\0'; }
    bool eat(char c)
    {
        if (p_ == end_ || *p_ != c)
            return false;
        ++p_;
        return true;
    }
    template <size_t N> bool eat(const char (&literal)[N])
    {
        const size_t n = N - 1;
        if (size_t(end_ - p_) < n || std::memcmp(p_, literal, n) != 0)
            return false;
        p_ += n;
        return true;
    }
    bool eatNumber(int n)
    {
        char digits[12];
        int size = 0;
        do {
            digits[size++] = char('0' + n % 10);
            n /= 10;
        } while (n > 0);
        if (end_ - p_ < size)
            return false;
        for (int i = 0; i < size; ++i) {
            if (p_[i] != digits[size - 1 - i])
                return false;
        }
        p_ += size;
        return true;
    }

    // A member name of printable ASCII without escapes, as this program writes them.
    // Also gives the name's parameter key: its one to four characters, or 0 for any other length.
    bool name(const char*& start, int& size, int& key)
    {
        if (!eat('"'))
            return false;
        start = p_;
        quint32 k = 0;
        while (p_ != end_ && *p_ != '"') {
            const uchar c = uchar(*p_);
            if (c < 0x20 || c >= 0x7f || c == '\\')
                return false;
            const ptrdiff_t i = p_ - start;
            if (i < 4)
                k |= quint32(c) << (24 - 8 * i);
            ++p_;
        }
        if (p_ == end_)
            return false;
        size = int(p_ - start);
        key = size >= 1 && size <= 4 ? int(k) : 0;
        ++p_;
        return true;
    }

    bool text(QString& out)
    {
        if (!eat('"'))
            return false;
        const char* start = p_;
        bool ascii = true;
        while (p_ != end_ && *p_ != '"' && *p_ != '\\') {
            const uchar c = uchar(*p_);
            if (c < 0x20)
                return false;
            ascii = ascii && c < 0x80;
            ++p_;
        }
        if (p_ == end_)
            return false;
        if (*p_ == '"') {
            if (ascii) {
                out = QString::fromLatin1(start, int(p_ - start));
            } else {
                if (!validUtf8(start, p_))
                    return false;
                out = QString::fromUtf8(start, int(p_ - start));
            }
            ++p_;
            return true;
        }
        return escapedText(start, out);
    }

    bool value(JsonValue& v)
    {
        switch (peek()) {
        case '"': v.kind = JsonValue::Text; return text(v.text);
        case 't': v.kind = JsonValue::True; return eat("true");
        case 'f': v.kind = JsonValue::False; return eat("false");
        case 'n': v.kind = JsonValue::Null; return eat("null");
        case '[':
        case '{': return tree(v);
        default: return number(v);
        }
    }

private:
    // The rest of a text from its first escape; an escaped surrogate is left to the general reader.
    bool escapedText(const char* start, QString& out)
    {
        out = QString();
        const char* run = start;
        auto flush = [&]() {
            if (!validUtf8(run, p_))
                return false;
            out += QString::fromUtf8(run, int(p_ - run));
            return true;
        };
        while (p_ != end_) {
            const uchar c = uchar(*p_);
            if (c == '"') {
                if (!flush())
                    return false;
                ++p_;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c != '\\') {
                ++p_;
                continue;
            }
            if (!flush())
                return false;
            ++p_;
            if (p_ == end_)
                return false;
            const char e = *p_++;
            switch (e) {
            case '"': out += QLatin1Char('"'); break;
            case '\\': out += QLatin1Char('\\'); break;
            case '/': out += QLatin1Char('/'); break;
            case 'b': out += QLatin1Char('\b'); break;
            case 'f': out += QLatin1Char('\f'); break;
            case 'n': out += QLatin1Char('\n'); break;
            case 'r': out += QLatin1Char('\r'); break;
            case 't': out += QLatin1Char('\t'); break;
            case 'u': {
                if (end_ - p_ < 4)
                    return false;
                uint code = 0;
                for (int i = 0; i < 4; ++i) {
                    const char h = *p_++;
                    const int digit = isDigit(h) ? h - '0'
                        : (h >= 'a' && h <= 'f') ? h - 'a' + 10
                        : (h >= 'A' && h <= 'F') ? h - 'A' + 10
                                                 : -1;
                    if (digit < 0)
                        return false;
                    code = code * 16 + uint(digit);
                }
                if (code >= 0xd800 && code <= 0xdfff)
                    return false;
                out += QChar(ushort(code));
                break;
            }
            default: return false;
            }
            run = p_;
        }
        return false;
    }

    // Strict JSON numbers. Integers of up to 18 digits and short decimals are converted
    // here; the rest the way Qt's parser converts them, by QByteArray's conversions.
    bool number(JsonValue& v)
    {
        const char* start = p_;
        const bool negative = eat('-');
        if (p_ == end_ || !isDigit(*p_))
            return false;
        const char* intStart = p_;
        if (*p_ == '0') {
            ++p_;
            if (p_ != end_ && isDigit(*p_))
                return false;
        } else {
            while (p_ != end_ && isDigit(*p_))
                ++p_;
        }
        const char* intEnd = p_;
        const char* fracStart = p_;
        const char* fracEnd = p_;
        if (eat('.')) {
            fracStart = p_;
            if (p_ == end_ || !isDigit(*p_))
                return false;
            while (p_ != end_ && isDigit(*p_))
                ++p_;
            fracEnd = p_;
        }
        bool hasExponent = false;
        int exponent = 0;
        bool exponentShort = true;
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            hasExponent = true;
            const bool exponentNegative = eat('-');
            if (!exponentNegative)
                eat('+');
            if (p_ == end_ || !isDigit(*p_))
                return false;
            const char* expStart = p_;
            while (p_ != end_ && isDigit(*p_)) {
                exponent = exponentShort ? exponent * 10 + (*p_ - '0') : exponent;
                ++p_;
                exponentShort = p_ - expStart <= 4;
            }
            if (exponentNegative)
                exponent = -exponent;
        }
        const auto raw = [&]() { return QByteArray::fromRawData(start, int(p_ - start)); };

        if (fracStart == fracEnd && !hasExponent) {
            if (intEnd - intStart <= 18) {
                qint64 m = 0;
                for (const char* d = intStart; d != intEnd; ++d)
                    m = m * 10 + (*d - '0');
                v.kind = JsonValue::Integer;
                v.integer = negative ? -m : m;
                return true;
            }
            bool ok = false;
            const qlonglong n = raw().toLongLong(&ok);
            if (ok) {
                v.kind = JsonValue::Integer;
                v.integer = n;
                return true;
            }
        } else if (exponentShort) {
            // Significant digits of integer and fraction part, leading zeros dropped.
            quint64 m = 0;
            int significant = 0;
            for (const char* d = intStart; d != fracEnd; ++d) {
                if (d == intEnd)
                    continue; // the decimal point
                if (m == 0 && *d == '0')
                    continue;
                m = m * 10 + quint64(*d - '0');
                ++significant;
            }
            const int scale = exponent - int(fracEnd - fracStart);
            if (significant <= 15 && scale >= -22 && scale <= 22) {
                const double mantissa = double(m);
                const double d = scale < 0 ? mantissa / kPowersOfTen[-scale] : mantissa * kPowersOfTen[scale];
                v.kind = JsonValue::Number;
                v.number = negative ? -d : d;
                return true;
            }
        }
        bool ok = false;
        v.number = raw().toDouble(&ok);
        v.kind = JsonValue::Number;
        return ok;
    }

    bool tree(JsonValue& v)
    {
        const char* start = p_;
        if (!skipTree(0))
            return false;
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromRawData(start, int(p_ - start)), &error);
        if (error.error != QJsonParseError::NoError)
            return false;
        v.kind = JsonValue::Tree;
        v.tree = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
        return true;
    }

    bool skipTree(int depth)
    {
        if (depth > kMaxTreeDepth)
            return false;
        const bool object = eat('{');
        if (!object && !eat('['))
            return false;
        const char close = object ? '}' : ']';
        if (eat(close))
            return true;
        do {
            JsonValue item;
            if (object && (!text(item.text) || !eat(':')))
                return false;
            const char c = peek();
            if (c == '[' || c == '{') {
                if (!skipTree(depth + 1))
                    return false;
            } else if (!value(item)) {
                return false;
            }
        } while (eat(','));
        return eat(close);
    }

    const char* p_;
    const char* end_;
};

// A layer value by its declared type, as MediaParamsJsonRules::valueFromJson makes it. The
// usual pairs of type and scanned kind are made directly, without the intermediate variant
// and its conversion; every other pair goes through the shared rule.
QVariant layerValue(int key, int type, const JsonValue& v)
{
    switch (type) {
    case QMetaType::Double:
        if (v.kind == JsonValue::Integer)
            return QVariant(double(v.integer));
        if (v.kind == JsonValue::Number && v.number != std::trunc(v.number))
            return QVariant(v.number);
        break;
    case QMetaType::Int:
        if (v.kind == JsonValue::Integer && v.integer >= std::numeric_limits<int>::min()
            && v.integer <= std::numeric_limits<int>::max())
            return QVariant(int(v.integer));
        break;
    case QMetaType::QString:
        if (v.kind == JsonValue::Text)
            return QVariant(v.text);
        break;
    default: break;
    }
    return MediaParamsJsonRules::valueFromJson(key, type, v);
}

// Whether member name a sorts before b, byte by byte (names are short ASCII: no library call).
bool nameBefore(const char* a, int aSize, const char* b, int bSize)
{
    const int n = std::min(aSize, bSize);
    for (int i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return uchar(a[i]) < uchar(b[i]);
    }
    return aSize < bSize;
}

// The members of an object whose '{' was read, through its '}'. Names must ascend, as
// in the objects this program writes: no repeats to resolve, and Qt's member order.
template <typename F> bool readMembers(Scanner& in, F&& member)
{
    if (in.eat('}'))
        return true;
    const char* previous = nullptr;
    int previousSize = 0;
    JsonValue v;
    do {
        const char* name;
        int size;
        int key;
        if (!in.name(name, size, key) || !in.eat(':'))
            return false;
        if (previous && !nameBefore(previous, previousSize, name, size))
            return false;
        previous = name;
        previousSize = size;
        if (!in.value(v))
            return false;
        // Annotations and names that cannot be keys are passed over, as the general reader does.
        if (size > 0 && name[size - 1] == ' ')
            continue;
        member(name, size, key, v);
    } while (in.eat(','));
    return in.eat('}');
}

} // namespace

bool CompactParamsReader::read(const QByteArray& bytes, MediaParams& params)
{
    using namespace MediaParamsJsonRules;
    if (bytes.size() > MediaParams::kMaxTextBytes)
        return false;
    Scanner in(bytes.constData(), bytes.constData() + bytes.size());
    MediaParams result;

    QString filter, version, set;
    if (!in.eat("[{\"header\":{\"filter\":") || !in.text(filter) || !in.eat(",\"ksxml_version\":") || !in.text(version)
        || !in.eat(",\"set\":") || !in.text(set) || !in.eat("}},{\"baseLayer\":{"))
        return false;
    result.setName_ = set;
    result.filterName_ = filter;
    result.version_ = version.toUInt();

    int current = -1;
    bool haveCurrent = false;
    QString name, category, description, lname, lcat, ldesc;
    bool haveSpots = false;
    JsonValue spots;
    const bool baseRead = readMembers(in, [&](const char* text, int size, int key, const JsonValue& v) {
        if (size == 4 && std::memcmp(text, "SptF", 4) == 0) {
            haveSpots = true;
            spots = v;
        }
        if (key == 0)
            return;
        if (key == ParamKeys::CUla) {
            current = v.toVariant().toInt();
            haveCurrent = true;
            return;
        }
        const ParameterDefinition* def = ParameterRegistry::definition(key);
        if (!def)
            return;
        if (key == ParamKeys::SEna)
            name = v.toVariant().toString();
        else if (key == ParamKeys::SEca)
            category = v.toVariant().toString();
        else if (key == ParamKeys::SEde)
            description = v.toVariant().toString();
        else if (key == ParamKeys::SEls)
            lname = firstMapText(v.toVariant());
        else if (key == ParamKeys::SElc)
            lcat = firstMapText(v.toVariant());
        else if (key == ParamKeys::SEld)
            ldesc = firstMapText(v.toVariant());
        if (key == ParamKeys::SptF)
            return;
        result.setValueInLayer(result.current_, key, baseValueFromJson(key, def->valueType, v));
    });
    if (!baseRead || !in.eat('}'))
        return false;
    if (haveSpots)
        result.setValueInLayer(result.current_, ParamKeys::SptF,
                               QVariant::fromValue(spotFixInfoListFromJson(spots.toArray())));

    bool localeRead = false;
    struct LocaleEntry
    {
        QString language;
        QString texts[3];
    };
    std::vector<LocaleEntry> locales;
    for (int n = 0; in.eat(','); ++n) {
        if (!in.eat("{\"layer") || !in.eatNumber(n) || !in.eat("\":[["))
            return false;
        result.setCurrentLayerCreating(n);
        locales.clear();
        if (!in.eat(']')) {
            do {
                LocaleEntry e;
                if (!in.eat('{') || !in.text(e.language) || !in.eat(":[") || !in.text(e.texts[0]) || !in.eat(',')
                    || !in.text(e.texts[1]) || !in.eat(',') || !in.text(e.texts[2]) || !in.eat("]}"))
                    return false;
                locales.push_back(std::move(e));
            } while (in.eat(','));
            if (!in.eat(']'))
                return false;
        }
        if (!in.eat(",{"))
            return false;
        // The language texts are merged after the values, so that the values arrive in ascending
        // order and append. That reads the same unless the values hold the merged keys themselves,
        // which this program never writes: such documents go to the general reader.
        bool holdsLocaleKeys = false;
        const bool valuesRead = readMembers(in, [&](const char*, int, int key, const JsonValue& v) {
            if (key == 0)
                return;
            if (key == ParamKeys::SEls || key == ParamKeys::SElc || key == ParamKeys::SEld)
                holdsLocaleKeys = true;
            if (const ParameterDefinition* def = ParameterRegistry::definition(key))
                result.setValueInLayer(n, key, layerValue(key, def->valueType, v));
            else
                result.layers_[n].setAttribute(key, v.toVariant());
        });
        if (!valuesRead || !in.eat("]}") || (holdsLocaleKeys && !locales.empty()))
            return false;
        for (const LocaleEntry& e : locales)
            result.mergeLocaleEntry(n, e.language, e.texts[0], e.texts[1], e.texts[2]);
        localeRead = localeRead || !locales.empty();
    }
    if (!in.eat(']') || !in.atEnd())
        return false;

    if (!localeRead)
        result.convertLegacyPresetInfo(name, category, description, lname, lcat, ldesc);
    if (result.version_ < MediaParams::kCurrentVersion)
        ProductFilterHooks::upgradeParameters(result);
    params = result;
    if (haveCurrent && current >= 0 && current < params.layers_.size())
        params.current_ = current;
    return true;
}
