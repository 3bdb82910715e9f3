#pragma once

#include <QExplicitlySharedDataPointer>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

class FolderString;
struct VirtualPathData;

// The catalogue's address of a keyword, a collection or a folder: a scheme, its levels from
// the root down, and an optional data part (plain text or a search query). The text form
// ("kywd:||People|family|", "coll:||Trips;?:/query|", "fldr:|||home|me|") is how paths are
// stored and exchanged. Values are immutable and share one record, so copies cost a
// reference count and can cross threads freely.
class VirtualPath
{
public:
    // Four letters, the first in the most significant byte.
    enum Scheme : quint32
    {
        KeywordScheme = 0x6B797764, // kywd
        CollectionScheme = 0x636F6C6C, // coll
        FolderScheme = 0x666C6472, // fldr
        UnknownScheme = 0x756E6B6E, // unkn
    };

    using Fragments = QStringList;

    struct Data
    {
        enum Kind
        {
            EmptyData = 0,
            TextData = 1,
            QueryData = 2
        };

        Data() : kind(EmptyData) {}

        int kind;
        QString prefix; // "?" for a query
        QString value; // the plain text, or the query text without its prefix
        QString text; // the data part's own text form, once a path has written it

        bool isEmpty() const { return kind == EmptyData; }
        QString toString() const;
        static Data fromString(const QString& text);
    };

    // Where a keyword or collection name comes from, for isAcceptableFragment.
    enum class NameSource
    {
        Typed, // entered by the user: ";" is refused too
        Stored, // read from a file or the catalogue: ";" becomes a space when the path is built
    };

    VirtualPath();
    explicit VirtualPath(const QString& text);
    explicit VirtualPath(const FolderString& folder);
    VirtualPath(Scheme scheme, const Fragments& fragments, const Data& data = Data());
    VirtualPath(Scheme scheme, const QString& fragment);
    VirtualPath(const VirtualPath& other);
    VirtualPath(VirtualPath&& other) noexcept;
    VirtualPath& operator=(const VirtualPath& other);
    VirtualPath& operator=(VirtualPath&& other) noexcept;
    ~VirtualPath();

    static VirtualPath parse(const QString& text);
    static VirtualPath parseFolder(const FolderString& folder);
    // The display form back into a path: levels split at " > ", "&#x3e" read as ">".
    static VirtualPath fromDisplayString(const QString& display, Scheme scheme);

    static QString schemeString(quint32 code);
    static Fragments sanitizeFragments(quint32 scheme, const Fragments& fragments);
    // The one check every entry point for keyword and collection names calls: the text form
    // has no escape, so a "|" would read back as more levels and an empty or blank level
    // would vanish; a typed ";" is refused as well so that the name is kept as typed.
    static bool isAcceptableFragment(const QString& fragment, NameSource source = NameSource::Typed);

    Scheme schemeType() const;
    const QString& schemeText() const;
    const Fragments& fragments() const;
    const Data& data() const;
    const QString& toString() const;
    uint hash() const;

    bool isValid() const;
    bool isNull() const;
    bool isEmpty() const;
    bool isQuery() const;

    // Proper descendant: this text form extends the other's (which ends in "|", so levels
    // are respected); the other is not empty and the two are not equal.
    bool isDescendantOf(const VirtualPath& ancestor) const;

    VirtualPath appended(const QString& fragment) const;
    VirtualPath parent() const;
    VirtualPath reparented(const VirtualPath& oldPrefix, const VirtualPath& newPrefix) const;
    VirtualPath dataStripped(const VirtualPath& reference) const;
    // The folder of a folder path; a null FolderString for any other scheme.
    FolderString toFolder() const;
    enum DisplayOption
    {
        SanitizeDisplay = 1
    };
    QString displayString(int options = 0) const;

    bool operator==(const VirtualPath& o) const;
    bool operator!=(const VirtualPath& o) const { return !(*this == o); }
    bool operator<(const VirtualPath& o) const;
    bool operator==(const QString& text) const;
    bool operator!=(const QString& text) const { return !(*this == text); }

private:
    explicit VirtualPath(VirtualPathData* d);

    QExplicitlySharedDataPointer<VirtualPathData> d_;
};

// One pointer: lists hold paths in place rather than one allocation each.
Q_DECLARE_TYPEINFO(VirtualPath, Q_MOVABLE_TYPE);

inline uint qHash(const VirtualPath& p, uint seed = 0)
{
    return p.hash() ^ seed;
}

// List helpers that compare text forms without regard to letter case.
bool containsIgnoringCase(const QList<VirtualPath>& list, const VirtualPath& path);
int removeAllIgnoringCase(QList<VirtualPath>& list, const VirtualPath& path);
// Sorts by text form, the order of operator<, for long lists.
void sortByTextForm(QList<VirtualPath>& paths);

Q_DECLARE_METATYPE(VirtualPath)
