#include "FrameworkLib/metadata/KSXmpPathInfo.h"

#include <QDir>
#include <QFileInfo>

#include "FrameworkLib/mediaitems/MediaItem.h"
#include "FrameworkLib/settings/ShellServices.h"
#include "FrameworkLib/util/MediaFileType.h"

namespace {

// The maker folder of sidecars before edition 5, and from edition 5 on.
const QString kOldCompanyFolder = QStringLiteral("Kessrow");
const QString kCompanyFolder = QStringLiteral("Strovan Software");
const QString kMigrationFolder = QStringLiteral("strovanMigration");
const QString kMigrationSuffix = QStringLiteral("strovanMigration.xmp");
const QString kXmpSuffix = QStringLiteral("xmp");

QString companyFolderFor(int edition)
{
    return edition < 5 ? kOldCompanyFolder : kCompanyFolder;
}

int currentEdition()
{
    return ShellServices::instance()->editionIndex();
}

bool hasBaseNameCandidate(const QString& fileName)
{
    const MediaFileType kind = mediaFileTypeFromPath(fileName);
    return kind == MediaFileType_Unknown || kind == MediaFileType_Raw || kind == MediaFileType_Raw2;
}

QString baseName(const QString& fileName)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? fileName : fileName.left(dot);
}

} // namespace

KSXmpPathInfo::KSXmpPathInfo(const FilePathString& mediaPath) : readPath_(mediaPath), mediaPath_(mediaPath)
{
    QString found = mediaPath.filePath();
    KSXmpVersion foundVersion = XmpNone;
    forEachXmpPath(mediaPath, [&](const FilePathString& candidate, KSXmpVersion version) {
        const QString path = candidate.filePath();
        if (!QFileInfo::exists(path))
            return true;
        found = path;
        foundVersion = version;
        return false;
    });
    setReadPath(found, foundVersion);
}

KSXmpPathInfo::KSXmpPathInfo(const MediaItem& item) : KSXmpPathInfo(item.filePath()) {}

void KSXmpPathInfo::setReadPath(const QString& path, KSXmpVersion version)
{
    version_ = version;
    readPath_ = version == XmpNone ? mediaPath_ : FilePathString(QDir::cleanPath(path));
}

QString KSXmpPathInfo::editionExtension(int edition)
{
    QString compact = ShellServices::instance()->editionApplicationName(edition).toLower();
    if (edition == 1)
        compact.chop(1);
    return compact;
}

QString KSXmpPathInfo::editionFolder(int edition)
{
    return withTrailingSlash(companyFolderFor(edition) + QLatin1Char('/')
                             + ShellServices::instance()->editionName(edition));
}

QString KSXmpPathInfo::sidecarSuffix(KSXmpVersion version)
{
    if (version >= XmpEdition1 && version <= XmpEdition5)
        return editionExtension(int(version));
    if (version == XmpFileName || version == XmpBaseName)
        return kXmpSuffix;
    if (version == XmpMigration)
        return kMigrationSuffix;
    return QString();
}

FilePathString KSXmpPathInfo::sidecarPathFor(const FilePathString& media, KSXmpVersion edition)
{
    return FilePathString(withTrailingSlash(media.folder + editionFolder(int(edition))),
                          media.fileName + QLatin1Char('.') + sidecarSuffix(edition));
}

FilePathString KSXmpPathInfo::migrationPathFor(const FilePathString& media)
{
    return FilePathString(withTrailingSlash(media.folder + kCompanyFolder + QLatin1Char('/') + kMigrationFolder),
                          media.fileName + QLatin1Char('.') + kMigrationSuffix);
}

FilePathString KSXmpPathInfo::fileNameXmpPathFor(const FilePathString& media)
{
    return FilePathString(media.folder, media.fileName + QLatin1Char('.') + kXmpSuffix);
}

FilePathString KSXmpPathInfo::baseNameXmpPathFor(const FilePathString& media)
{
    return FilePathString(media.folder, baseName(media.fileName) + QLatin1Char('.') + kXmpSuffix);
}

void KSXmpPathInfo::forEachXmpPath(const FilePathString& media,
                                   const std::function<bool(const FilePathString&, KSXmpVersion)>& visitor)
{
    const int last = hasBaseNameCandidate(media.fileName) ? XmpBaseName : XmpFileName;
    for (int v = XmpEdition5; v >= last; --v) {
        const KSXmpVersion version = KSXmpVersion(v);
        FilePathString candidate;
        if (v >= XmpEdition1)
            candidate = sidecarPathFor(media, version);
        else if (v == XmpMigration)
            candidate = migrationPathFor(media);
        else if (v == XmpFileName)
            candidate = fileNameXmpPathFor(media);
        else
            candidate = baseNameXmpPathFor(media);
        if (!visitor(candidate, version))
            return;
    }
}

bool KSXmpPathInfo::isInCurrentSidecarFolder(const FilePathString& path)
{
    const int dot = path.fileName.lastIndexOf(QLatin1Char('.'));
    const bool hasSuffix = dot >= 0 && dot + 1 < path.fileName.size();
    const QString text = QDir::cleanPath(hasSuffix ? path.folder : path.filePath());
    const int edition = currentEdition();
    const QString reference = QDir::cleanPath(companyFolderFor(edition) + QLatin1Char('/')
                                              + ShellServices::instance()->editionName(edition));
    return text.endsWith(reference, Qt::CaseInsensitive);
}

bool KSXmpPathInfo::isCurrentSidecarFolder(const QFileInfo& info)
{
    if (!info.isDir())
        return false;
    const int edition = currentEdition();
    const QString parent = QFileInfo(info.absolutePath()).fileName();
    if (parent.compare(companyFolderFor(edition), Qt::CaseInsensitive) != 0)
        return false;
    return info.fileName().compare(ShellServices::instance()->editionName(edition), Qt::CaseInsensitive) == 0;
}

QString KSXmpPathInfo::mediaPathForSidecar(const QString& path)
{
    if (mediaFileTypeFromPath(path) != MediaFileType_Unknown)
        return path;
    const QFileInfo info(path);
    const QString base = info.completeBaseName();
    const QString candidate = QDir::cleanPath(info.absolutePath() + QLatin1Char('/') + base);
    if (mediaFileTypeFromPath(candidate) != MediaFileType_Unknown) {
        // Worked out on the text: the sidecar folders need not exist.
        const QString up = QFileInfo(info.absolutePath()).absolutePath();
        if (up.endsWith(companyFolderFor(currentEdition()), Qt::CaseInsensitive)
            || up.endsWith(kOldCompanyFolder, Qt::CaseInsensitive))
            return QDir::cleanPath(QFileInfo(up).absolutePath() + QLatin1Char('/') + base);
        return candidate;
    }
    // A <base>.xmp sidecar: the raw file of exactly that base name. The names are compared,
    // not matched as a pattern, since a base name may hold pattern characters ("a[1]").
    const QDir folder(info.absolutePath());
    const QStringList entries = folder.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& entry : entries) {
        if (QFileInfo(entry).completeBaseName() != base)
            continue;
        const MediaFileType kind = mediaFileTypeFromPath(entry);
        if (kind == MediaFileType_Raw || kind == MediaFileType_Raw2)
            return QDir::cleanPath(info.absolutePath() + QLatin1Char('/') + entry);
    }
    return path;
}
