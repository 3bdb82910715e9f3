#include "FrameworkLib/util/MediaFileType.h"

#include <vector>

#include "FrameworkLib/util/FilePathString.h"

namespace {

struct ExtensionEntry
{
    QString extension;
    MediaFileType type;
};

// All stored in lower case: lookups lower-case the suffix first, so a capital entry
// would never be found by a set lookup.
const std::vector<ExtensionEntry>& extensionTable()
{
    static const std::vector<ExtensionEntry> table = [] {
        std::vector<ExtensionEntry> t;
        auto add = [&t](MediaFileType type, std::initializer_list<const char*> exts) {
            for (const char* e : exts)
                t.push_back({QString::fromLatin1(e), type});
        };
        add(MediaFileType_JPEG, {"jpg", "jpeg"});
        add(MediaFileType_TIFF, {"tif", "tiff"});
        add(MediaFileType_PNG, {"png"});
        add(MediaFileType_Raw,
            {"3fr", "ari", "arw", "srf", "sr2", "bay", "crw", "cr2", "cr3", "cap", "iiq", "eip", "dcs",
             "dcr", "drf", "k25", "kdc", "erf", "fff", "mef", "mdc", "mos", "mrw", "nef", "nrw", "orf",
             "ori", "pef", "ptx", "pxn", "r3d", "raf", "raw", "rw2", "rwl", "rwz", "srw", "x3f"});
        add(MediaFileType_DNG, {"dng"});
        add(MediaFileType_Video, {"mp4", "avi", "mov", "mpg", "mpeg", "wmv", "qt"});
        add(MediaFileType_PSD, {"psd"});
        return t;
    }();
    return table;
}

const int registeredMediaFileType = qRegisterMetaType<MediaFileType>("MediaFileType");
const int registeredFilePathString = qRegisterMetaType<FilePathString>("FilePathString");

} // namespace

const QString kHostDocumentPath = QStringLiteral("::PHOTOSHOP_SINGLE_IMAGE::");
const QSet<QString> kSupportedExtensions = supportedExtensionSet();
const QStringList kMetadataExcludedSuffixes = {QStringLiteral(".x3f")};

MediaFileType mediaFileTypeFromPath(const QString& path)
{
    const QString suffix = FilePathString(path).suffix().toLower();
    if (!suffix.isEmpty()) {
        for (const auto& e : extensionTable()) {
            if (e.extension.compare(suffix, Qt::CaseInsensitive) == 0)
                return e.type;
        }
    }
    if (path == QLatin1String("::PHOTOSHOP_SINGLE_IMAGE::"))
        return MediaFileType_HostDocument;
    return MediaFileType_Unknown;
}

bool extensionsEquivalent(const QString& a, const QString& b)
{
    QString x = a.toLower();
    QString y = b.toLower();
    if (x.startsWith(QLatin1Char('.')))
        x.remove(0, 1);
    if (y.startsWith(QLatin1Char('.')))
        y.remove(0, 1);
    if (x == y)
        return true;
    auto pair = [&](const char* p, const char* q) {
        return (x == QLatin1String(p) && y == QLatin1String(q)) || (x == QLatin1String(q) && y == QLatin1String(p));
    };
    return pair("jpg", "jpeg") || pair("tif", "tiff");
}

QStringList supportedExtensions()
{
    QStringList r;
    for (const auto& e : extensionTable())
        r << e.extension;
    return r;
}

QStringList supportedNameFilters()
{
    QStringList r;
    for (const auto& e : extensionTable())
        r << QStringLiteral("*.") + e.extension;
    return r;
}

QString supportedExtensionsPattern()
{
    return QLatin1Char('(') + supportedExtensions().join(QLatin1Char('|')) + QLatin1Char(')');
}

QSet<QString> supportedExtensionSet()
{
    QSet<QString> s;
    for (const auto& e : extensionTable())
        s.insert(e.extension);
    return s;
}

QString supportedExtensionsFilterString()
{
    QString r;
    for (const auto& e : extensionTable())
        r += QStringLiteral(" *.") + e.extension;
    return r;
}

const QStringList& unsupportedMediaSuffixes()
{
    static const QStringList suffixes{QStringLiteral(".x3f")};
    return suffixes;
}
