#include "FrameworkLib/virtualpaths/VirtualPath.h"

#include <algorithm>
#include <vector>

#include <QHash>
#include <QSharedData>

#include "FrameworkLib/util/FolderString.h"

// Built completely before a value hands it out, never changed afterwards: readers on any
// thread need no lock, and the reference count is atomic.
struct VirtualPathData : public QSharedData
{
    VirtualPath::Scheme scheme = VirtualPath::UnknownScheme;
    QString schemeText;
    VirtualPath::Fragments fragments;
    VirtualPath::Data data;
    bool valid = false;
    QString text;
    uint hash = 0;
};

namespace {

const QString& separator()
{
    static const QString s = QStringLiteral(":||");
    return s;
}

// Filled on first use, read-only afterwards (C++ makes the first use thread-safe).
const QHash<QString, VirtualPath::Scheme>& schemeTable()
{
    static const QHash<QString, VirtualPath::Scheme> table = {
        {QStringLiteral("unkn"), VirtualPath::UnknownScheme},
        {QStringLiteral("kywd"), VirtualPath::KeywordScheme},
        {QStringLiteral("coll"), VirtualPath::CollectionScheme},
        {QStringLiteral("fldr"), VirtualPath::FolderScheme},
    };
    return table;
}

// The shared record of the default path; never freed, so defaults cost no allocation.
VirtualPathData* defaultRecord()
{
    static VirtualPathData* const d = [] {
        auto* record = new VirtualPathData;
        record->ref.ref();
        return record;
    }();
    return d;
}

bool isKeywordOrCollection(quint32 scheme)
{
    return scheme == VirtualPath::KeywordScheme || scheme == VirtualPath::CollectionScheme;
}

// Writes the text form and the hash of a record whose other fields are set; `same` is a text
// known to be that very text form, kept instead of a new copy.
void finish(VirtualPathData& d, const QString* same = nullptr)
{
    if (same) {
        if (!d.data.isEmpty())
            d.data.text = d.data.toString();
        d.text = *same;
    } else if (d.schemeText.isEmpty()) {
        d.text = QString();
    } else if (d.fragments.isEmpty()) {
        d.text = d.schemeText + separator();
    } else {
        QString text = d.schemeText + separator() + d.fragments.join(QLatin1Char('|'));
        if (!d.data.isEmpty()) {
            d.data.text = d.data.toString();
            text += QLatin1Char(';') + d.data.text;
        }
        text += QLatin1Char('|');
        d.text = text;
    }
    d.hash = d.valid ? qHash(d.text, 0) : 0;
}

} // namespace

QString VirtualPath::Data::toString() const
{
    if (kind == QueryData)
        return prefix + QStringLiteral(":/") + value;
    return value;
}

VirtualPath::Data VirtualPath::Data::fromString(const QString& text)
{
    Data data;
    if (text.isEmpty()) {
        data.value = text;
        return data;
    }
    const int mark = text.indexOf(QLatin1String(":/"));
    if (mark == 1 && text.at(0) == QLatin1Char('?')) {
        data.kind = QueryData;
        data.prefix = QStringLiteral("?");
        data.value = text.mid(mark + 2);
    } else {
        data.kind = TextData;
        data.value = text;
    }
    return data;
}

VirtualPath::VirtualPath() : d_(defaultRecord()) {}

VirtualPath::VirtualPath(VirtualPathData* d) : d_(d) {}

VirtualPath::VirtualPath(const QString& text) : VirtualPath(parse(text)) {}

VirtualPath::VirtualPath(const FolderString& folder) : VirtualPath(parseFolder(folder)) {}

VirtualPath::VirtualPath(Scheme scheme, const Fragments& fragments, const Data& data) : d_(new VirtualPathData)
{
    d_->scheme = scheme;
    d_->schemeText = schemeString(scheme);
    d_->fragments = sanitizeFragments(scheme, fragments);
    // Folder paths never carry data: their text form is read without a data cut, so a
    // written data part would come back inside the last level.
    if (scheme != FolderScheme)
        d_->data = data;
    // Plain data with no text would be written as a bare ";" and read back as no data.
    if (d_->data.kind == Data::TextData && d_->data.value.isEmpty())
        d_->data = Data();
    d_->valid = isKeywordOrCollection(scheme) || scheme == FolderScheme;
    finish(*d_);
}

VirtualPath::VirtualPath(Scheme scheme, const QString& fragment) : VirtualPath(scheme, Fragments{fragment}) {}

VirtualPath::VirtualPath(const VirtualPath& other) = default;
VirtualPath::VirtualPath(VirtualPath&& other) noexcept = default;
VirtualPath& VirtualPath::operator=(const VirtualPath& other) = default;
VirtualPath& VirtualPath::operator=(VirtualPath&& other) noexcept = default;
VirtualPath::~VirtualPath() = default;

VirtualPath VirtualPath::parse(const QString& text)
{
    const int mark = text.indexOf(separator());
    if (mark <= 0)
        return VirtualPath();

    auto* d = new VirtualPathData;
    VirtualPath result(d);
    // The usual lower-case scheme texts share one string instead of a lower-cased copy each.
    const QStringRef schemeRef = text.leftRef(mark);
    const auto& table = schemeTable();
    auto known = table.constBegin();
    while (known != table.constEnd() && schemeRef != known.key())
        ++known;
    if (known != table.constEnd()) {
        d->schemeText = known.key();
        d->scheme = known.value();
    } else {
        d->schemeText = schemeRef.toString().toLower();
        d->scheme = schemeTable().value(d->schemeText, UnknownScheme);
    }
    const QStringRef rest = text.midRef(mark + separator().size());
    const QChar bar = QLatin1Char('|');
    // Whether the text is already the text form the record would write, so that it can be
    // kept as it is (most stored texts are).
    bool canonical = d->schemeText.size() == mark && schemeRef == d->schemeText;

    switch (d->scheme) {
    case KeywordScheme:
    case CollectionScheme: {
        QStringRef body = rest;
        const int semicolon = rest.indexOf(QLatin1Char(';'));
        if (semicolon >= 0) {
            QStringRef dataText = rest.mid(semicolon + 1);
            if (dataText.endsWith(bar))
                dataText.chop(1);
            body = rest.left(semicolon);
            d->data = Data::fromString(dataText.toString());
            canonical = canonical && !body.isEmpty() && !body.startsWith(bar) && !body.endsWith(bar)
                && !body.contains(QLatin1String("||")) && !d->data.isEmpty() && rest.endsWith(bar);
        } else {
            canonical = canonical
                && (rest.isEmpty()
                    || (rest.endsWith(bar) && !rest.startsWith(bar) && !rest.contains(QLatin1String("||"))));
        }
        d->valid = true;
        for (const QStringRef& part : body.split(bar, Qt::SkipEmptyParts))
            d->fragments << part.toString();
        break;
    }
    case FolderScheme:
        // No data cut: folder names may contain ";" and folder paths never carry data.
        d->valid = true;
        for (const QStringRef& part : rest.split(bar, Qt::KeepEmptyParts))
            d->fragments << part.toString();
        if (rest.isEmpty() || rest.endsWith(bar))
            d->fragments.removeLast();
        canonical = canonical && (rest.isEmpty() || rest.endsWith(bar));
        break;
    default: canonical = canonical && rest.isEmpty(); break;
    }
    finish(*d, canonical ? &text : nullptr);
    return result;
}

VirtualPath VirtualPath::parseFolder(const FolderString& folder)
{
    auto* d = new VirtualPathData;
    VirtualPath result(d);
    d->scheme = FolderScheme;
    d->schemeText = schemeString(FolderScheme);
    d->valid = true;
    d->fragments = sanitizeFragments(FolderScheme, folder.toString().split(QLatin1Char('/'), Qt::KeepEmptyParts));
    if (!d->fragments.isEmpty() && d->fragments.constLast().isEmpty())
        d->fragments.removeLast();
    finish(*d);
    return result;
}

VirtualPath VirtualPath::fromDisplayString(const QString& display, Scheme scheme)
{
    Fragments parts = display.split(QStringLiteral(" > "), Qt::KeepEmptyParts);
    for (QString& part : parts)
        part.replace(QLatin1String("&#x3e"), QLatin1String(">"));
    return VirtualPath(scheme, parts);
}

QString VirtualPath::schemeString(quint32 code)
{
    QString text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((code >> shift) & 0xFF);
        if (c == 0)
            break;
        text += QLatin1Char(c);
    }
    return text;
}

VirtualPath::Fragments VirtualPath::sanitizeFragments(quint32 scheme, const Fragments& fragments)
{
    Fragments result;
    if (isKeywordOrCollection(scheme)) {
        result.reserve(fragments.size());
        for (QString fragment : fragments)
            result << fragment.replace(QLatin1Char(';'), QLatin1Char(' ')).trimmed();
    } else if (scheme == FolderScheme) {
        // A folder name cannot hold "/", so inside the text form "/" stands for "|".
        result.reserve(fragments.size());
        for (QString fragment : fragments)
            result << fragment.replace(QLatin1Char('|'), QLatin1Char('/'));
    }
    return result;
}

bool VirtualPath::isAcceptableFragment(const QString& fragment, NameSource source)
{
    if (fragment.trimmed().isEmpty() || fragment.contains(QLatin1Char('|')))
        return false;
    return source != NameSource::Typed || !fragment.contains(QLatin1Char(';'));
}

VirtualPath::Scheme VirtualPath::schemeType() const
{
    return d_->scheme;
}

const QString& VirtualPath::schemeText() const
{
    return d_->schemeText;
}

const VirtualPath::Fragments& VirtualPath::fragments() const
{
    return d_->fragments;
}

const VirtualPath::Data& VirtualPath::data() const
{
    return d_->data;
}

const QString& VirtualPath::toString() const
{
    return d_->text;
}

uint VirtualPath::hash() const
{
    return d_->hash;
}

bool VirtualPath::isValid() const
{
    return d_->valid;
}

bool VirtualPath::isNull() const
{
    return d_->schemeText.isNull();
}

bool VirtualPath::isEmpty() const
{
    return d_->schemeText.isEmpty() || d_->fragments.isEmpty()
        || (d_->data.kind == Data::QueryData && d_->data.value.isEmpty());
}

bool VirtualPath::isQuery() const
{
    return d_->valid && d_->data.kind == Data::QueryData;
}

bool VirtualPath::isDescendantOf(const VirtualPath& ancestor) const
{
    return !ancestor.isEmpty() && d_->text.startsWith(ancestor.d_->text, Qt::CaseSensitive) && *this != ancestor;
}

VirtualPath VirtualPath::appended(const QString& fragment) const
{
    return VirtualPath(d_->scheme, d_->fragments + Fragments{fragment});
}

VirtualPath VirtualPath::parent() const
{
    if (d_->fragments.isEmpty())
        return VirtualPath();
    auto* d = new VirtualPathData(*d_); // QSharedData's copy starts at a count of 0
    VirtualPath result(d);
    d->fragments.removeLast();
    finish(*d);
    return result;
}

VirtualPath VirtualPath::reparented(const VirtualPath& oldPrefix, const VirtualPath& newPrefix) const
{
    // A null prefix would match every path of every scheme.
    if (isEmpty() || oldPrefix.isNull() || !d_->text.startsWith(oldPrefix.d_->text, Qt::CaseSensitive))
        return *this;
    return VirtualPath(d_->scheme, newPrefix.fragments() + d_->fragments.mid(oldPrefix.fragments().size()));
}

VirtualPath VirtualPath::dataStripped(const VirtualPath& reference) const
{
    if (isEmpty() || d_->fragments.size() < reference.fragments().size())
        return *this;
    return VirtualPath(d_->scheme, d_->fragments);
}

FolderString VirtualPath::toFolder() const
{
    if (d_->scheme != FolderScheme)
        return FolderString();
    if (d_->fragments.isEmpty())
        return FolderString(QLatin1String(""));
    QStringList parts;
    parts.reserve(d_->fragments.size());
    for (QString fragment : d_->fragments)
        parts << fragment.replace(QLatin1Char('/'), QLatin1Char('|'));
    return FolderString(parts.join(QLatin1Char('/')) + QLatin1Char('/'));
}

QString VirtualPath::displayString(int options) const
{
    Fragments parts = (options & SanitizeDisplay) ? sanitizeFragments(d_->scheme, d_->fragments) : d_->fragments;
    for (QString& part : parts)
        part.replace(QLatin1Char('>'), QLatin1String("&#x3e"));
    return parts.join(QStringLiteral(" > "));
}

bool VirtualPath::operator==(const VirtualPath& o) const
{
    return d_ == o.d_ || d_->text == o.d_->text;
}

bool VirtualPath::operator<(const VirtualPath& o) const
{
    return d_->text < o.d_->text;
}

bool VirtualPath::operator==(const QString& text) const
{
    return d_->text == text;
}

bool containsIgnoringCase(const QList<VirtualPath>& list, const VirtualPath& path)
{
    for (const VirtualPath& p : list) {
        if (p.toString().compare(path.toString(), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

int removeAllIgnoringCase(QList<VirtualPath>& list, const VirtualPath& path)
{
    const int before = list.size();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&path](const VirtualPath& p) {
                                  return p.toString().compare(path.toString(), Qt::CaseInsensitive) == 0;
                              }),
               list.end());
    return before - list.size();
}

namespace {

struct SortKey
{
    const ushort* chars;
    int size;
    int index;
    quint64 head; // three code units from the current depth, each plus one; 0 past the end
};

// Sorts keys that agree on their first `depth` code units: by three more units at a time,
// read into the keys in one pass, then each run that agrees on them one level deeper.
// Comparisons touch the flat key array only, never the scattered texts.
void sortKeys(SortKey* begin, SortKey* end, int depth)
{
    while (end - begin > 1) {
        for (SortKey* k = begin; k != end; ++k) {
            quint64 head = 0;
            for (int i = 0; i < 3; ++i) {
                const int at = depth + i;
                head = (head << 17) | (at < k->size ? quint64(k->chars[at]) + 1 : 0);
            }
            k->head = head;
        }
        std::sort(begin, end, [](const SortKey& a, const SortKey& b) { return a.head < b.head; });
        // Runs of equal heads go one level deeper; the largest run continues in this loop.
        SortKey* largest = begin;
        SortKey* largestEnd = begin;
        for (SortKey* run = begin; run != end;) {
            SortKey* runEnd = run + 1;
            while (runEnd != end && runEnd->head == run->head)
                ++runEnd;
            // A head with an ended text means the run's texts are all equal.
            if (runEnd - run > 1 && (run->head & 0x1FFFF) != 0) {
                if (runEnd - run > largestEnd - largest) {
                    if (largestEnd - largest > 1)
                        sortKeys(largest, largestEnd, depth + 3);
                    largest = run;
                    largestEnd = runEnd;
                } else {
                    sortKeys(run, runEnd, depth + 3);
                }
            }
            run = runEnd;
        }
        begin = largest;
        end = largestEnd;
        depth += 3;
    }
}

} // namespace

void sortByTextForm(QList<VirtualPath>& paths)
{
    std::vector<SortKey> keys;
    keys.reserve(size_t(paths.size()));
    for (int i = 0; i < paths.size(); ++i) {
        const QString& text = paths.at(i).toString();
        keys.push_back(SortKey{reinterpret_cast<const ushort*>(text.constData()), text.size(), i, 0});
    }
    sortKeys(keys.data(), keys.data() + keys.size(), 0);
    QList<VirtualPath> sorted;
    sorted.reserve(paths.size());
    for (const SortKey& key : keys)
        sorted.append(paths.at(key.index));
    paths.swap(sorted);
}
