#include "FrameworkLib/mediaitems/SearchValue.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QDate>
#include <QDateTime>
#include <QTime>

#include "FrameworkLib/mediaitems/SearchTextParser.h"
#include "FrameworkLib/util/FileNameString.h"
#include "FrameworkLib/util/FilePathString.h"
#include "FrameworkLib/util/FolderString.h"
#include "FrameworkLib/util/StringUtils.h"

namespace {

const QString kKindLetters = QStringLiteral("uscaredvfxb");
const QString kStringModeLetters = QStringLiteral("qdcxse");
const QString kSetModeLetters = QStringLiteral("ayn");
const QString kBoolModeLetters = QStringLiteral("ie");
const QChar kTab = QLatin1Char('\t');

// A number without a letter writes the table's first letter.
QChar letterOf(const QString& table, int n)
{
    return n >= 0 && n < table.size() ? table.at(n) : table.at(0);
}

// A letter outside the table reads as 0.
int numberOf(const QString& table, QChar letter)
{
    const int i = table.indexOf(letter);
    return i < 0 ? 0 : i;
}

// An empty rest is an empty list: splitting it would give one empty element, and an
// empty int set read back as {0} would match every item with pick flag 0.
QStringList splitList(const QString& rest)
{
    return rest.isEmpty() ? QStringList() : rest.split(kTab, Qt::KeepEmptyParts);
}

bool stringRelation(const QString& c, const QString& t, StringMatchMode m, Qt::CaseSensitivity cs)
{
    switch (m) {
    case StringMatchMode::Equal: return QString::compare(c, t, cs) == 0;
    case StringMatchMode::NotEqual: return QString::compare(c, t, cs) != 0;
    case StringMatchMode::Contains: return c.contains(t, cs);
    case StringMatchMode::NotContains: return !c.contains(t, cs);
    case StringMatchMode::StartsWith: return c.startsWith(t, cs);
    case StringMatchMode::EndsWith: return c.endsWith(t, cs);
    }
    return false;
}

Qt::CaseSensitivity toCase(qint32 cs)
{
    return cs == Qt::CaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
}

bool isIntegral(int t)
{
    switch (t) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Bool: return true;
    default: return false;
    }
}

bool isNumeric(int t)
{
    return isIntegral(t) || t == QMetaType::Double || t == QMetaType::Float;
}

template <typename T> int threeWay(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The order of two dates or times; false when either is not valid.
template <typename T> bool compareValid(const T& a, const T& b, int* result)
{
    if (!a.isValid() || !b.isValid())
        return false;
    *result = threeWay(a, b);
    return true;
}

// The order of two values for ranges: numbers by value whatever their types, dates and
// times as such, anything else by its text. False when either side cannot be placed.
bool compareValues(const QVariant& a, const QVariant& b, int* result)
{
    if (!a.isValid() || !b.isValid())
        return false;
    const int ta = a.userType();
    const int tb = b.userType();
    if (isNumeric(ta) && isNumeric(tb)) {
        if (isIntegral(ta) && isIntegral(tb)) {
            const bool ua = ta == QMetaType::ULongLong || ta == QMetaType::ULong;
            const bool ub = tb == QMetaType::ULongLong || tb == QMetaType::ULong;
            if (ua || ub) {
                // Compare through the signs first so that neither side wraps.
                const qlonglong sa = ua ? 0 : a.toLongLong();
                const qlonglong sb = ub ? 0 : b.toLongLong();
                if (!ua && sa < 0) {
                    *result = -1;
                    return true;
                }
                if (!ub && sb < 0) {
                    *result = 1;
                    return true;
                }
                *result = threeWay(a.toULongLong(), b.toULongLong());
                return true;
            }
            *result = threeWay(a.toLongLong(), b.toLongLong());
            return true;
        }
        const double da = a.toDouble();
        const double db = b.toDouble();
        if (std::isnan(da) || std::isnan(db))
            return false;
        *result = threeWay(da, db);
        return true;
    }
    if (ta == QMetaType::QDateTime || tb == QMetaType::QDateTime)
        return compareValid(a.toDateTime(), b.toDateTime(), result);
    if (ta == QMetaType::QDate || tb == QMetaType::QDate)
        return compareValid(a.toDate(), b.toDate(), result);
    if (ta == QMetaType::QTime || tb == QMetaType::QTime)
        return compareValid(a.toTime(), b.toTime(), result);
    if (!a.canConvert<QString>() || !b.canConvert<QString>())
        return false;
    *result = QString::compare(a.toString(), b.toString());
    return true;
}

// Candidate text of a string kind: a QString, or a file-name or folder value when allowed.
bool candidateText(const QVariant& v, bool fileName, bool folder, QString* out)
{
    const int t = v.userType();
    if (t == QMetaType::QString) {
        *out = v.toString();
        return true;
    }
    if (fileName && t == qMetaTypeId<FileNameString>()) {
        *out = v.value<FileNameString>().toString();
        return true;
    }
    if (folder && t == qMetaTypeId<FolderString>()) {
        *out = v.value<FolderString>().toString();
        return true;
    }
    return false;
}

// A candidate for an int set: an integer type in range, a text holding one, or a finite
// floating value that is a whole number in range. QVariant's own toInt would round 3.7 to
// 4, wrap 1e10 and read NaN as 0, each reported as fine.
bool intCandidate(const QVariant& v, qint32* out)
{
    const int t = v.userType();
    if (t == QMetaType::Double || t == QMetaType::Float) {
        const double d = v.toDouble();
        if (!std::isfinite(d) || d != std::trunc(d) || d < std::numeric_limits<qint32>::min()
            || d > std::numeric_limits<qint32>::max())
            return false;
        *out = qint32(d);
        return true;
    }
    if (!isIntegral(t) && t != QMetaType::QString)
        return false;
    bool ok = false;
    const qlonglong n = t == QMetaType::QString ? v.toString().toLongLong(&ok) : v.toLongLong(&ok);
    if (t == QMetaType::ULongLong || t == QMetaType::ULong)
        ok = ok && v.toULongLong() <= quint64(std::numeric_limits<qint32>::max());
    if (!ok || n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
        return false;
    *out = qint32(n);
    return true;
}

template <class T> const T* sameKind(const SearchValueData& other)
{
    return dynamic_cast<const T*>(&other);
}

} // namespace

QChar searchValueKindLetter(int kind)
{
    return letterOf(kKindLetters, kind);
}

int searchValueKindFromLetter(QChar letter)
{
    return numberOf(kKindLetters, letter);
}

// ---- typed values -------------------------------------------------------------------------

QString valueToText(const QVariant& value)
{
    if (!value.isValid())
        return QStringLiteral(":");
    return QString::fromLatin1(value.typeName()) + QLatin1Char(':') + value.toString();
}

QVariant valueFromText(const QString& text)
{
    const int colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return QVariant();
    // Smart-collection files are outside input: only the plain value types a query holds
    // are made, never an arbitrary registered type.
    static const int allowed[] = {QMetaType::Int,    QMetaType::UInt,  QMetaType::LongLong, QMetaType::ULongLong,
                                  QMetaType::Double, QMetaType::Float, QMetaType::Bool,     QMetaType::QString,
                                  QMetaType::QDate,  QMetaType::QTime, QMetaType::QDateTime};
    const QString name = text.left(colon);
    int type = QMetaType::UnknownType;
    for (int t : allowed) {
        if (name == QLatin1String(QMetaType::typeName(t))) {
            type = t;
            break;
        }
    }
    if (type == QMetaType::UnknownType)
        return QVariant();
    QVariant v(text.mid(colon + 1));
    if (type == QMetaType::QString)
        return v;
    if (!v.canConvert(type))
        return QVariant();
    v.convert(type); // a failed conversion leaves a null value of the type
    // A NaN is unequal to itself, so a query holding one never reads back equal.
    if ((type == QMetaType::Double || type == QMetaType::Float) && !std::isfinite(v.toDouble()))
        return QVariant();
    return v;
}

// ---- base ----------------------------------------------------------------------------------

bool SearchValueData::matches(const QVariant&) const
{
    return false;
}

bool SearchValueData::includes(const SearchValueData& other) const
{
    return other.type == SearchValueType::Undefined;
}

void SearchValueData::fromText(const QString&) {}

std::unique_ptr<SearchValueData> SearchValueData::clone() const
{
    return std::unique_ptr<SearchValueData>(new SearchValueData(*this));
}

bool SearchValueData::equals(const SearchValueData&) const
{
    return true;
}

std::unique_ptr<SearchValueData> SearchValueData::create(int kind)
{
    switch (static_cast<SearchValueType>(kind)) {
    case SearchValueType::Undefined: return std::unique_ptr<SearchValueData>(new SearchValueData());
    case SearchValueType::Simple: return std::make_unique<SVDSimple>();
    case SearchValueType::String: return std::make_unique<SVDString>();
    case SearchValueType::Array: return std::make_unique<SVDArray>();
    case SearchValueType::Range: return std::make_unique<SVDRange>();
    case SearchValueType::StringSet: return std::make_unique<SVDStringSet>();
    case SearchValueType::IntSet: return std::make_unique<SVDIntSet>();
    case SearchValueType::VirtualPaths: return std::make_unique<SVDVirtualPaths>();
    case SearchValueType::Paths: return std::make_unique<SVDPaths>();
    case SearchValueType::FullText: return std::make_unique<SVDFullText>();
    case SearchValueType::Bool: return std::make_unique<SVDBool>();
    }
    return nullptr;
}

// ---- simple --------------------------------------------------------------------------------

bool SVDSimple::isEmpty() const
{
    return value.isNull() || (value.userType() == QMetaType::QString && value.toString().isEmpty());
}

bool SVDSimple::matches(const QVariant& candidate) const
{
    if (!value.isValid() || !value.canConvert(candidate.userType()))
        return false;
    // "Rating is not 3" must leave out the 3s in memory as the catalogue search does.
    return (value == candidate) != negated;
}

bool SVDSimple::includes(const SearchValueData& other) const
{
    const auto* o = sameKind<SVDSimple>(other);
    return o && o->negated == negated && o->value == value;
}

void SVDSimple::fromText(const QString& t)
{
    value = QVariant();
    negated = false;
    if (t.size() < 2)
        return;
    negated = t.at(0) == QLatin1Char('!');
    if (t.at(1) != QLatin1Char('/'))
        return;
    value = valueFromText(t.mid(2));
}

QString SVDSimple::toText() const
{
    return QLatin1String(negated ? "!/" : "_/") + valueToText(value);
}

bool SVDSimple::equals(const SearchValueData& other) const
{
    const auto& o = static_cast<const SVDSimple&>(other);
    // The flag decides what matches, so "is" and "is not" are two queries.
    return o.negated == negated && o.value == value;
}

// ---- string --------------------------------------------------------------------------------

namespace {

QString stringHeader(qint32 cs, StringMatchMode mode)
{
    QString h;
    h += QLatin1Char(cs == Qt::CaseSensitive ? 'C' : 'c');
    h += QLatin1Char(':');
    h += letterOf(kStringModeLetters, int(mode));
    h += QLatin1Char('/');
    return h;
}

// Reads the "c:q/" header; false when it is malformed.
bool readStringHeader(const QString& t, qint32* cs, StringMatchMode* mode)
{
    if (t.size() < 4 || t.at(1) != QLatin1Char(':') || t.at(3) != QLatin1Char('/'))
        return false;
    *cs = t.at(0) == QLatin1Char('C') ? Qt::CaseSensitive : Qt::CaseInsensitive;
    *mode = StringMatchMode(numberOf(kStringModeLetters, t.at(2)));
    return true;
}

bool negativeMode(StringMatchMode m)
{
    return m == StringMatchMode::NotEqual || m == StringMatchMode::NotContains;
}

} // namespace

bool SVDString::matches(const QVariant& candidate) const
{
    QString c;
    if (!candidateText(candidate, true, false, &c))
        return false;
    return stringRelation(c, text, mode, toCase(caseSensitivity));
}

bool SVDString::includes(const SearchValueData& other) const
{
    const auto* o = sameKind<SVDString>(other);
    return o && o->mode == mode && o->caseSensitivity == caseSensitivity && o->text == text;
}

bool SVDString::isNegated() const
{
    return negativeMode(mode);
}

void SVDString::fromText(const QString& t)
{
    text.clear();
    mode = StringMatchMode::Equal;
    caseSensitivity = Qt::CaseInsensitive;
    if (readStringHeader(t, &caseSensitivity, &mode))
        text = t.mid(4);
}

QString SVDString::toText() const
{
    return stringHeader(caseSensitivity, mode) + text;
}

bool SVDString::equals(const SearchValueData& other) const
{
    return includes(other);
}

// ---- array ---------------------------------------------------------------------------------

bool SVDArray::matches(const QVariant& candidate) const
{
    for (const QVariant& v : values)
        if (v == candidate)
            return true;
    return false;
}

bool SVDArray::includes(const SearchValueData& other) const
{
    if (const auto* s = sameKind<SVDSimple>(other))
        return values.contains(s->value);
    const auto* o = sameKind<SVDArray>(other);
    if (!o)
        return false;
    for (const QVariant& v : o->values)
        if (!values.contains(v))
            return false;
    return true;
}

void SVDArray::fromText(const QString& t)
{
    values.clear();
    for (const QString& piece : splitList(t)) {
        const QVariant v = valueFromText(piece);
        if (v.isValid()) // unreadable elements are skipped
            values.append(v);
    }
}

QString SVDArray::toText() const
{
    QStringList parts;
    parts.reserve(values.size());
    for (const QVariant& v : values)
        parts.append(valueToText(v));
    return parts.join(kTab);
}

bool SVDArray::equals(const SearchValueData& other) const
{
    return static_cast<const SVDArray&>(other).values == values;
}

// ---- range ---------------------------------------------------------------------------------

bool SVDRange::matches(const QVariant& v) const
{
    int c = 0;
    if (hasMin) {
        if (!compareValues(v, min, &c))
            return false;
        if (c < 0 || (c == 0 && !includeMin))
            return false;
    }
    if (!hasMax)
        return true;
    if (!compareValues(v, max, &c))
        return false;
    return c < 0 || (c == 0 && includeMax);
}

bool SVDRange::includes(const SearchValueData& other) const
{
    int c = 0;
    if (const auto* s = sameKind<SVDSimple>(other)) {
        const QVariant& v = s->value;
        if (hasMin && (!compareValues(v, min, &c) || c < 0 || (c == 0 && !includeMin)))
            return false;
        if (hasMax && (!compareValues(v, max, &c) || c > 0 || (c == 0 && !includeMax)))
            return false;
        return true;
    }
    const auto* r = sameKind<SVDRange>(other);
    if (!r)
        return false;
    if ((hasMin && !r->hasMin) || (hasMax && !r->hasMax))
        return false;
    if (hasMin) {
        if (!compareValues(r->min, min, &c) || c < 0 || (c == 0 && !(includeMin && r->includeMin)))
            return false;
    }
    if (hasMax) {
        if (!compareValues(r->max, max, &c) || c > 0 || (c == 0 && !(includeMax && r->includeMax)))
            return false;
    }
    return true;
}

void SVDRange::fromText(const QString& t)
{
    min = max = QVariant();
    hasMin = includeMin = hasMax = includeMax = false;
    if (t.isEmpty() || t.at(0) != QLatin1Char('/'))
        return;
    const QStringList parts = t.mid(1).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (parts.size() != 2)
        return;
    // The written form puts blanks around the comma; bounds are read without them.
    const QString a = parts.at(0).trimmed();
    const QString b = parts.at(1).trimmed();
    if (a.size() < 2 || b.size() < 2)
        return;
    includeMin = a.at(0) == QLatin1Char('[');
    hasMin = !(a.size() == 2 && a.at(1) == QLatin1Char('i'));
    if (hasMin)
        min = valueFromText(a.mid(1));
    includeMax = b.at(b.size() - 1) == QLatin1Char(']');
    hasMax = !(b.size() == 2 && b.at(0) == QLatin1Char('i'));
    if (hasMax)
        max = valueFromText(b.left(b.size() - 1));
}

QString SVDRange::toText() const
{
    QString s = QStringLiteral("/");
    s += QLatin1Char(includeMin ? '[' : '(');
    s += hasMin ? valueToText(min) : QStringLiteral("i");
    s += QLatin1String(" , ");
    s += hasMax ? valueToText(max) : QStringLiteral("i");
    s += QLatin1Char(includeMax ? ']' : ')');
    return s;
}

bool SVDRange::equals(const SearchValueData& other) const
{
    const auto& o = static_cast<const SVDRange&>(other);
    return o.min == min && o.hasMin == hasMin && o.includeMin == includeMin && o.max == max && o.hasMax == hasMax
        && o.includeMax == includeMax;
}

// ---- string set ----------------------------------------------------------------------------

SVDStringSet::SVDStringSet(const QSet<QString>& set, StringMatchMode m) : SVDStringSet()
{
    strings = QStringList(set.begin(), set.end());
    std::sort(strings.begin(), strings.end());
    mode = m;
}

bool SVDStringSet::matches(const QVariant& candidate) const
{
    if (candidate.userType() != QMetaType::QString)
        return false;
    const QString c = candidate.toString();
    for (const QString& s : strings)
        if (stringRelation(c, s, mode, toCase(caseSensitivity)))
            return true;
    return false;
}

bool SVDStringSet::includes(const SearchValueData& other) const
{
    if (other.type == SearchValueType::Undefined)
        return true;
    if (const auto* s = sameKind<SVDString>(other))
        return s->mode == mode && s->caseSensitivity == caseSensitivity && strings.contains(s->text);
    const auto* o = sameKind<SVDStringSet>(other);
    return o && o->mode == mode && o->caseSensitivity == caseSensitivity && o->strings == strings;
}

bool SVDStringSet::isNegated() const
{
    return negativeMode(mode);
}

void SVDStringSet::fromText(const QString& t)
{
    strings.clear();
    mode = StringMatchMode::Equal;
    caseSensitivity = Qt::CaseInsensitive;
    if (readStringHeader(t, &caseSensitivity, &mode))
        strings = splitList(t.mid(4));
}

QString SVDStringSet::toText() const
{
    return stringHeader(caseSensitivity, mode) + strings.join(kTab);
}

bool SVDStringSet::equals(const SearchValueData& other) const
{
    const auto& o = static_cast<const SVDStringSet&>(other);
    // Letter case decides what matches, so it is part of the value.
    return o.mode == mode && o.caseSensitivity == caseSensitivity && o.strings == strings;
}

// ---- int set -------------------------------------------------------------------------------

bool SVDIntSet::matches(const QVariant& candidate) const
{
    qint32 n = 0;
    if (!intCandidate(candidate, &n))
        return false;
    return values.contains(n) != negated;
}

bool SVDIntSet::includes(const SearchValueData& other) const
{
    if (const auto* s = sameKind<SVDSimple>(other)) {
        qint32 n = 0;
        return s->negated == negated && intCandidate(s->value, &n) && values.contains(n);
    }
    const auto* o = sameKind<SVDIntSet>(other);
    return o && o->negated == negated && values.contains(o->values);
}

void SVDIntSet::fromText(const QString& t)
{
    values.clear();
    negated = false;
    if (t.size() < 2)
        return;
    negated = t.at(0) == QLatin1Char('!');
    if (t.at(1) != QLatin1Char('/'))
        return;
    // An unreadable element is skipped: read as 0 it would match every unflagged item.
    for (const QString& piece : splitList(t.mid(2))) {
        bool ok = false;
        const qint32 n = piece.toInt(&ok);
        if (ok)
            values.insert(n);
    }
}

QString SVDIntSet::toText() const
{
    QList<qint32> sorted = values.values();
    std::sort(sorted.begin(), sorted.end());
    QStringList parts;
    parts.reserve(sorted.size());
    for (qint32 n : sorted)
        parts.append(QString::number(n));
    return QLatin1String(negated ? "!/" : "_/") + parts.join(kTab);
}

bool SVDIntSet::equals(const SearchValueData& other) const
{
    const auto& o = static_cast<const SVDIntSet&>(other);
    return o.negated == negated && o.values == values;
}

// ---- virtual paths -------------------------------------------------------------------------

SVDVirtualPaths::SVDVirtualPaths(const VirtualPaths& p, SetMatchMode mode) : SVDVirtualPaths()
{
    paths = p;
    const VirtualPathSet all = p.toSet();
    pathList = QList<VirtualPath>(all.begin(), all.end());
    sortByTextForm(pathList);
    setMode = mode;
}

bool SVDVirtualPaths::matches(const QVariant& candidate) const
{
    if (candidate.userType() != qMetaTypeId<VirtualPaths>())
        return false;
    // The path itself or one below it: an item tagged People > family matches People.
    return candidate.value<VirtualPaths>().matches(paths, int(setMode),
                                                   VirtualPaths::ContainsExact | VirtualPaths::ContainsDescendant);
}

bool SVDVirtualPaths::includes(const SearchValueData& other) const
{
    return sameKind<SVDVirtualPaths>(other) && equals(other);
}

void SVDVirtualPaths::fromText(const QString& t)
{
    pathList.clear();
    paths = VirtualPaths();
    setMode = SetMatchMode::All;
    if (t.size() < 2 || t.at(1) != QLatin1Char('/'))
        return;
    setMode = SetMatchMode(numberOf(kSetModeLetters, t.at(0)));
    for (const QString& piece : splitList(t.mid(2))) {
        const VirtualPath p = VirtualPath::parse(piece);
        if (paths.insert(p)) // unreadable or repeated paths are skipped
            pathList.append(p);
    }
}

QString SVDVirtualPaths::toText() const
{
    QStringList parts;
    parts.reserve(pathList.size());
    for (const VirtualPath& p : pathList)
        parts.append(p.toString());
    return QString(letterOf(kSetModeLetters, int(setMode))) + QLatin1Char('/') + parts.join(kTab);
}

bool SVDVirtualPaths::equals(const SearchValueData& other) const
{
    const auto& o = static_cast<const SVDVirtualPaths&>(other);
    return o.setMode == setMode && o.paths == paths;
}

// ---- folder paths --------------------------------------------------------------------------

SVDPaths::SVDPaths(const QStringList& list, SetMatchMode set, StringMatchMode string) : SVDPaths()
{
    pathList = list;
    for (const QString& p : list)
        pathSet.insert(withTrailingSlash(p));
    setMode = set;
    stringMode = string;
}

bool SVDPaths::matchPath(const QString& c, const QString& p, StringMatchMode mode)
{
    switch (mode) {
    // Equal and NotEqual name one folder: exact, as folders that differ in letter case are
    // different folders here. The text relations ignore case.
    case StringMatchMode::Equal: return ks_pathcmp(withTrailingSlash(c), withTrailingSlash(p)) == 0;
    case StringMatchMode::NotEqual: return ks_pathcmp(withTrailingSlash(c), withTrailingSlash(p)) != 0;
    case StringMatchMode::Contains: return c.contains(p, Qt::CaseInsensitive);
    case StringMatchMode::NotContains: return !c.contains(p, Qt::CaseInsensitive);
    case StringMatchMode::StartsWith: return c.startsWith(p, Qt::CaseInsensitive);
    case StringMatchMode::EndsWith: return withTrailingSlash(c).endsWith(withTrailingSlash(p), Qt::CaseInsensitive);
    }
    return false;
}

bool SVDPaths::matches(const QVariant& candidate) const
{
    QString c;
    if (!candidateText(candidate, false, true, &c))
        return false;
    switch (setMode) {
    case SetMatchMode::All:
        for (const QString& p : pathList)
            if (!matchPath(c, p, stringMode))
                return false;
        return true;
    case SetMatchMode::Any:
        for (const QString& p : pathList)
            if (matchPath(c, p, stringMode))
                return true;
        return false;
    case SetMatchMode::None:
        for (const QString& p : pathList)
            if (matchPath(c, p, stringMode))
                return false;
        return true;
    }
    return false;
}

bool SVDPaths::includes(const SearchValueData& other) const
{
    return sameKind<SVDPaths>(other) && equals(other);
}

void SVDPaths::fromText(const QString& t)
{
    pathList.clear();
    pathSet.clear();
    setMode = SetMatchMode::All;
    if (t.size() < 4 || t.at(1) != QLatin1Char(':') || t.at(3) != QLatin1Char('/'))
        return;
    setMode = SetMatchMode(numberOf(kSetModeLetters, t.at(0)));
    stringMode = StringMatchMode(numberOf(kStringModeLetters, t.at(2)));
    for (const QString& piece : splitList(t.mid(4))) {
        pathList.append(piece);
        pathSet.insert(withTrailingSlash(piece));
    }
}

QString SVDPaths::toText() const
{
    QString s;
    s += letterOf(kSetModeLetters, int(setMode));
    s += QLatin1Char(':');
    s += letterOf(kStringModeLetters, int(stringMode));
    s += QLatin1Char('/');
    return s + pathList.join(kTab);
}

bool SVDPaths::equals(const SearchValueData& other) const
{
    const auto& o = static_cast<const SVDPaths&>(other);
    return o.setMode == setMode && o.stringMode == stringMode && o.pathSet == pathSet;
}

// ---- full text -----------------------------------------------------------------------------

SVDFullText::SVDFullText(const QString& t) : SVDFullText()
{
    text = t;
    tokens = SearchTextParser::extractTokens(t);
}

bool SVDFullText::matches(const QVariant& candidate) const
{
    if (candidate.userType() != QMetaType::QString)
        return false;
    if (tokens.isEmpty())
        return true;
    // A searched word holds no separator, so it lies inside one of the candidate's tokens
    // exactly when it lies inside the lower-cased candidate: no need to cut it into tokens.
    const QString theirs = candidate.toString().toLower();
    for (const QString& w : tokens)
        if (!theirs.contains(w))
            return false;
    return true;
}

bool SVDFullText::includes(const SearchValueData& other) const
{
    const auto* o = sameKind<SVDFullText>(other);
    return o && o->text == text;
}

void SVDFullText::fromText(const QString& t)
{
    text.clear();
    tokens.clear();
    if (t.isEmpty() || t.at(0) != QLatin1Char('/'))
        return;
    text = t.mid(1);
    tokens = SearchTextParser::extractTokens(text);
}

QString SVDFullText::toText() const
{
    return QLatin1Char('/') + text;
}

bool SVDFullText::equals(const SearchValueData& other) const
{
    return static_cast<const SVDFullText&>(other).text == text;
}

// ---- bool ----------------------------------------------------------------------------------

bool SVDBool::matches(const QVariant& candidate) const
{
    switch (mode) {
    case BoolMatchMode::Value: return candidate.userType() == QMetaType::Bool && candidate.toBool() == value;
    case BoolMatchMode::Empty:
        return candidate.userType() == qMetaTypeId<KeywordPaths>()
            && candidate.value<KeywordPaths>().isEmpty() == value;
    }
    return false;
}

bool SVDBool::includes(const SearchValueData& other) const
{
    return sameKind<SVDBool>(other) && equals(other);
}

void SVDBool::fromText(const QString& t)
{
    mode = BoolMatchMode::Value;
    value = true;
    if (t.size() < 3 || t.at(1) != QLatin1Char('/'))
        return;
    mode = BoolMatchMode(numberOf(kBoolModeLetters, t.at(0)));
    value = t.at(2).toUpper() == QLatin1Char('Y');
}

QString SVDBool::toText() const
{
    QString s;
    s += letterOf(kBoolModeLetters, int(mode));
    s += QLatin1Char('/');
    s += QLatin1Char(value ? 'Y' : 'N');
    return s;
}

bool SVDBool::equals(const SearchValueData& other) const
{
    const auto& o = static_cast<const SVDBool&>(other);
    return o.mode == mode && o.value == value;
}

// ---- handle --------------------------------------------------------------------------------

SearchValue::SearchValue(SearchValueType type) : _d(SearchValueData::create(int(type))) {}

SearchValue::SearchValue(const SearchValue& other) : _d(other._d ? other._d->clone() : nullptr) {}

SearchValue& SearchValue::operator=(const SearchValue& other)
{
    if (other._d.get() != _d.get())
        _d = other._d ? other._d->clone() : nullptr;
    return *this;
}

SearchValue SearchValue::simple(const QVariant& value, bool negated)
{
    auto d = std::make_unique<SVDSimple>();
    d->value = value;
    d->negated = negated;
    return SearchValue(std::move(d));
}

SearchValue SearchValue::string(const QString& text)
{
    auto d = std::make_unique<SVDString>();
    d->text = text;
    return SearchValue(std::move(d));
}

SearchValue SearchValue::range(const QVariant& min, const QVariant& max, bool hasMin, bool includeMin, bool hasMax,
                               bool includeMax)
{
    auto d = std::make_unique<SVDRange>();
    d->min = min;
    d->max = max;
    d->hasMin = hasMin;
    d->includeMin = includeMin;
    d->hasMax = hasMax;
    d->includeMax = includeMax;
    return SearchValue(std::move(d));
}

bool SearchValue::operator==(const SearchValue& o) const
{
    if (!_d || !o._d)
        return !_d && !o._d;
    if (_d->type != o._d->type)
        return false;
    const int kind = int(_d->type);
    if (kind < 0 || kind > int(SearchValueType::Bool))
        return false;
    return _d->equals(*o._d);
}

QString SearchValue::toString() const
{
    if (!_d)
        return QString();
    return searchValueKindLetter(int(_d->type)) + QLatin1Char('@') + _d->toText();
}

SearchValue SearchValue::fromString(const QString& text)
{
    if (text.size() <= 1)
        return SearchValue();
    const int kind = searchValueKindFromLetter(text.at(0));
    std::unique_ptr<SearchValueData> d = SearchValueData::create(kind);
    // The second character is the separator, whatever it is.
    if (kind != int(SearchValueType::Undefined) && text.size() > 2)
        d->fromText(text.mid(2));
    return SearchValue(std::move(d));
}
