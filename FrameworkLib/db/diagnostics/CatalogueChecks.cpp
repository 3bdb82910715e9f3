#include "FrameworkLib/db/diagnostics/CatalogueChecks.h"

#include "FrameworkLib/core/AppFolders.h"
#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/db/CataloguePool.h"
#include "FrameworkLib/db/DBIdProvider.h"
#include "FrameworkLib/db/DBManager.h"
#include "FrameworkLib/db/DBOpAddMediaItems.h"
#include "FrameworkLib/db/diagnostics/DBTestUtil.h"
#include "FrameworkLib/mediaitems/ImageItemFactory.h"
#include "FrameworkLib/mediapool/CatalogueMediaItemsPool.h"
#include "FrameworkLib/mediapool/MediaItemsPool.h"
#include "FrameworkLib/mediapool/MediaItemsPoolLoader.h"
#include "FrameworkLib/mediapool/PoolBinding.h"
#include "FrameworkLib/metadata/KSXmpPathInfo.h"
#include "FrameworkLib/metadata/MetaDataIO.h"
#include "FrameworkLib/util/MediaFileType.h"
#include "FrameworkLib/util/StringUtils.h"
#include "platform/files/FileCopy.h"

#include <QColor>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace CatalogueChecks {

namespace {

constexpr int kBatchSize = 1000;
// The diagnostics' session options: sequential threads, no pool (44), and with a reset
// (46); a reset with a pool (42).
constexpr int kOptionsKeep = 0x2C;
constexpr int kOptionsReset = 0x2E;
constexpr int kOptionsResetWithPool = 0x2A;

const QString kDst = QStringLiteral("dst/");
// How long the pool check waits for its folder load: a load that never ends fails the
// check instead of holding the whole run.
constexpr qint64 kPoolLoadLimitMs = 120000;
const QString kUnsupported = QStringLiteral("_unsupported/");

// XDG_DATA_HOME as the process started, read before main: the user's data folder, which
// the diagnostics must never resolve to.
const QByteArray kStartDataHome = qgetenv("XDG_DATA_HOME");

QString canonicalOrClean(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QDir(path).absolutePath()) : canonical;
}

bool isSameOrInside(const QString& path, const QString& folder)
{
    const QString p = canonicalOrClean(path);
    const QString f = canonicalOrClean(folder);
    return p == f || p.startsWith(f + QLatin1Char('/'));
}

FileExtensionFilter supportedFilter()
{
    FileExtensionFilter filter;
    filter.extensions = kSupportedExtensions;
    return filter;
}

QString suffixOf(const QString& name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

void waitForOps(const QList<QPointer<DBOp>>& ops)
{
    auto pending = [&ops] {
        for (const QPointer<DBOp>& op : ops)
            if (op && !op->hasEnded())
                return true;
        return false;
    };
    while (pending()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

// The add operations run on this thread, so they number new attribute values with a
// provider this thread owns (the session's first one belongs to the loading thread).
DBIdProvider writerIds(DBTestUtil::DBData& db)
{
    return DBIdProvider(db._dbMain(), db._dbExtra(), true);
}

DBOp* startAddOp(const DBIdProvider& ids, const QList<MediaItem>& batch)
{
    auto* op = new DBOpAddMediaItems(ids, batch);
    op->buildDBQuery();
    return op;
}

// Refuses a run whose data folder or picture folder could touch the user's files.
bool guard(CheckReport& report, const QStringList& pictureFolders)
{
    const QString refusal = dataFolderRefusal();
    if (!refusal.isEmpty()) {
        logMessage(QStringLiteral("[Error] - Catalogue diagnostics refused: %1").arg(refusal));
        report.fatal(refusal);
        return false;
    }
    for (const QString& folder : pictureFolders) {
        if (!folder.isEmpty() && !isInsideDataFolder(folder)) {
            const QString text
                = QStringLiteral("picture folder %1 is outside the data folder %2").arg(folder, dataFolder());
            logMessage(QStringLiteral("[Error] - Catalogue diagnostics refused: %1").arg(text));
            report.fatal(text);
            return false;
        }
    }
    return true;
}

// The options and folder set of the option-driven procedures; false when they ask for no work.
bool optionFolders(const QString& group, qint64& maxscans, QSet<QString>& folders)
{
    const CheckOptions options = readCheckOptions(group);
    maxscans = -1;
    if (options.contains(QStringLiteral("maxscans")))
        maxscans = options.value(QStringLiteral("maxscans")).toLongLong(); // not a number: 0
    const QVariant path = options.value(QStringLiteral("path"));
    QStringList list = path.toStringList();
    if (list.isEmpty() && !path.toString().isEmpty())
        list << path.toString();
    folders = QSet<QString>(list.begin(), list.end());
    if (folders.remove(QStringLiteral("<Bookmarks>")))
        for (const QString& f : bookmarkedRootFolders())
            folders.insert(f);
    return maxscans != 0 && !folders.isEmpty();
}

void scanFolders(const QSet<QString>& folders, qint64 maxscans, FolderScanResult& total)
{
    for (const QString& folder : folders) {
        const FolderScanResult r = scanFolderTree(withTrailingSlash(folder));
        total.supported += r.supported;
        total.unsupported += r.unsupported;
        if (maxscans > 0 && total.supported.size() > maxscans)
            break;
    }
}

QString entryPath(const Util::FileEntry& e)
{
    return e.path.filePath();
}

// Reads the files into the catalogue in batches of kBatchSize and waits for every write.
void addFiles(const QList<Util::FileEntry>& files, qint64 maxscans, const DBIdProvider& ids, int& valid,
              QStringList& invalid)
{
    int left = files.size();
    QList<MediaItem> batch;
    QList<QPointer<DBOp>> ops;
    scanMediaFiles(
        files, maxscans,
        [&](const MediaItem& item) {
            --left;
            ++valid;
            batch << item;
            if (batch.size() == kBatchSize) {
                logMessage(QStringLiteral("Files left to process: %1").arg(left));
                ops << startAddOp(ids, batch);
                batch.clear();
            }
        },
        [&](const FilePathString& path) {
            invalid << path.filePath();
            --left;
            logMessage(QStringLiteral("Error scanning file: %1").arg(path.filePath()));
        });
    if (!batch.isEmpty())
        ops << startAddOp(ids, batch);
    // Shutting down while they are queued would depend on what the writer still runs.
    waitForOps(ops);
    for (const QPointer<DBOp>& op : ops)
        if (op)
            op->deleteLater();
}

using HashIndex = QHash<QUuid, MediaItem>;

bool buildHashIndex(const DBCommon::AllItems& mis, int itemCount, HashIndex& index, CheckReport& report)
{
    QElapsedTimer timer;
    timer.start();
    int errors = 0;
    for (auto f = mis.cbegin(); f != mis.cend(); ++f) {
        for (auto n = f.value().cbegin(); n != f.value().cend(); ++n) {
            if (n.value().size() > 1) {
                logMessage(QStringLiteral("............... Too many."));
                ++errors;
            }
            for (const MediaItem& item : n.value()) {
                if (index.contains(item.hash())) {
                    logMessage(QStringLiteral("............... Hash already indexed: %1").arg(n.key().toString()));
                    ++errors;
                } else {
                    index.insert(item.hash(), item);
                }
            }
        }
    }
    logMessage(QStringLiteral("Reorganized by hash - elapsed: %1. Items count: %2 Errors: %3")
                   .arg(timer.elapsed())
                   .arg(itemCount)
                   .arg(errors));
    if (errors != 0) {
        report.fatal(QStringLiteral("errors == 0"));
        return false;
    }
    return true;
}

const QString kRule = QStringLiteral("---------------------------------------------");

// The options' folders, each refused unless it lies in the temporary data folder.
bool guardedOptionFolders(CheckReport& report, const QString& group, qint64& maxscans, QSet<QString>& folders)
{
    if (!optionFolders(group, maxscans, folders))
        return false;
    for (const QString& folder : folders)
        if (!guard(report, {folder}))
            return false;
    return true;
}

// The shared road of the two new-image procedures.
CheckReport newImages(const QString& group, bool import)
{
    CheckReport report;
    const QString root = pictureRoot();
    if (!guard(report, {root}))
        return report;
    qint64 maxscans = -1;
    QSet<QString> folders;
    if (!guardedOptionFolders(report, group, maxscans, folders))
        return report;

    DBTestUtil::DBData db(QStringLiteral("newImages"), kOptionsKeep, true);
    if (!db.isOpen()) {
        report.fatal(QStringLiteral("db.isOpen( )"));
        return report;
    }
    QElapsedTimer timer;
    timer.start();
    DBCommon::AllItems mis;
    if (!DBCommon::loadAllMediaItems(db._dbMain(), db._dbExtra(), FolderString(QStringLiteral("/")), mis))
        report.fail(QStringLiteral("DBCommon::loadAllMediaItems( *db._dbMain, *db._dbExtra, root, mis )"));
    if (!import)
        db.shutdown();
    int itemCount = 0;
    for (const auto& names : mis)
        itemCount += names.size();
    logMessage(QStringLiteral("Database loaded - elapsed: %1. Items count: %2").arg(timer.elapsed()).arg(itemCount));

    HashIndex index;
    if (!buildHashIndex(mis, itemCount, index, report))
        return report;

    FolderScanResult files;
    scanFolders(folders, maxscans, files);
    logMessage(QStringLiteral("%1 supported files found. %2 unsupported files found.")
                   .arg(files.supported.size())
                   .arg(files.unsupported.size()));
    if (!import) {
        logMessage(kRule + QStringLiteral(" Unsupported files ") + kRule);
        for (const Util::FileEntry& e : files.unsupported)
            logMessage(entryPath(e));
    }

    int valid = 0, fresh = 0, left = files.supported.size();
    QStringList invalid;
    QHash<QUuid, QList<MediaItem>> groups;
    QList<QUuid> order; // groups in the order first met, so the log reads like the scan
    timer.restart();
    scanMediaFiles(
        files.supported, maxscans,
        [&](const MediaItem& item) {
            --left;
            ++valid;
            if (!index.contains(item.hash())) {
                ++fresh;
                if (!groups.contains(item.hash()))
                    order << item.hash();
                groups[item.hash()] << item;
            }
            if (left % 10000 == 0)
                logMessage(QStringLiteral("Files left to process: %1").arg(left));
        },
        [&](const FilePathString& path) {
            invalid << path.filePath();
            --left;
            logMessage(QStringLiteral("Error scanning file: %1").arg(path.filePath()));
        });
    logMessage(QStringLiteral("Processed - Valid: %1 Invalid: %2 New: %3 Elapsed: %4")
                   .arg(valid)
                   .arg(invalid.size())
                   .arg(fresh)
                   .arg(timer.elapsed()));
    logMessage(kRule + QStringLiteral(" Invalid files ") + kRule);
    for (const QString& path : invalid)
        logMessage(path);
    logMessage(kRule + QStringLiteral(" New files ") + kRule);

    QList<MediaItem> toAdd;
    for (const QUuid& hash : order) {
        const QList<MediaItem>& items = groups[hash];
        logMessage(QStringLiteral("Hash: %1 Count: %2").arg(hash.toString()).arg(items.size()));
        for (const MediaItem& item : items) {
            const QString from = item.filePath().filePath();
            const QString to = destinationPath(from, root, kDst);
            logMessage(from);
            if (!import) {
                logMessage(QStringLiteral("---moved from: %1 to: %2").arg(from, to));
                continue;
            }
            // The photo goes with its sidecars, or not at all: edits never part from it.
            const QList<FilePathString> sidecars = existingSidecars(item.filePath());
            bool free = from != to && !QFileInfo::exists(to);
            for (const FilePathString& s : sidecars)
                free = free && !QFileInfo::exists(destinationPath(s.filePath(), root, kDst));
            QString why;
            if (free && moveFileNoReplace(from, to, &why)) {
                logMessage(QStringLiteral("---moved from: %1 to: %2").arg(from, to));
                for (const FilePathString& s : sidecars) {
                    const QString sTo = destinationPath(s.filePath(), root, kDst);
                    if (moveFileNoReplace(s.filePath(), sTo, &why))
                        logMessage(QStringLiteral("---moved from: %1 to: %2").arg(s.filePath(), sTo));
                    else
                        logMessage(QStringLiteral("----NOT moved from: %1 to: %2").arg(s.filePath(), sTo));
                }
                // Recorded where the photo now is, with the sidecar it now has.
                const QFileInfo moved(to);
                MediaItem added = imageItemForFile(withTrailingSlash(moved.absolutePath()), moved.fileName(),
                                                   moved.lastModified(), moved.size());
                MetaDataIO::PushMetaData(added);
                toAdd << added;
            } else {
                logMessage(QStringLiteral("----NOT moved from: %1 to: %2").arg(from, to));
            }
            break; // only the first file of a group is imported
        }
    }
    if (import) {
        if (!toAdd.isEmpty()) {
            QPointer<DBOp> op = startAddOp(writerIds(db), toAdd);
            waitForOps({op});
            if (op)
                op->deleteLater();
        }
        db.shutdown();
    }
    return report;
}

} // namespace

// --- the data folder ------------------------------------------------------------------

bool enterTemporaryDataFolder(QString* why)
{
    static QTemporaryDir* folder = nullptr;
    if (!folder) {
        // Lives until the process ends; removed with everything the diagnostics wrote.
        static QTemporaryDir made(QDir::tempPath() + QStringLiteral("/strovan5-diagnostics-XXXXXX"));
        if (!made.isValid()) {
            if (why)
                *why = made.errorString();
            return false;
        }
        folder = &made;
    }
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder->path()));
    return true;
}

QString dataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString dataFolderRefusal()
{
    const QString current = dataFolder();
    QStringList users{QDir::homePath() + QStringLiteral("/.local/share")};
    if (!kStartDataHome.isEmpty())
        users << QFile::decodeName(kStartDataHome);
    for (const QString& user : users) {
        if (canonicalOrClean(current) == canonicalOrClean(user))
            return QStringLiteral("the data folder %1 is the user's").arg(current);
    }
    if (!isSameOrInside(current, QDir::tempPath()))
        return QStringLiteral("the data folder %1 is not a temporary folder").arg(current);
    return QString();
}

bool isInsideDataFolder(const QString& path)
{
    return isSameOrInside(path, dataFolder()) && canonicalOrClean(path) != canonicalOrClean(dataFolder());
}

// --- options -------------------------------------------------------------------------

QString optionsFilePath()
{
    return QDir(dataFolder()).filePath(QStringLiteral("tests.config"));
}

CheckOptions readCheckOptions(const QString& group)
{
    CheckOptions options;
    if (!QFileInfo::exists(optionsFilePath()))
        return options;
    QSettings settings(optionsFilePath(), QSettings::IniFormat);
    settings.beginGroup(group);
    for (const QString& key : settings.childKeys())
        options.insert(key.toLower(), settings.value(key));
    return options;
}

QString pictureRoot()
{
    if (!QFileInfo::exists(optionsFilePath()))
        return QString();
    const QString root
        = QSettings(optionsFilePath(), QSettings::IniFormat).value(QStringLiteral("pictureRoot")).toString();
    return withTrailingSlash(root);
}

QString pictureFolder()
{
    if (!QFileInfo::exists(optionsFilePath()))
        return QString();
    return QSettings(optionsFilePath(), QSettings::IniFormat).value(QStringLiteral("pictureFolder")).toString();
}

QStringList bookmarkedRootFolders(QSettings& settings)
{
    settings.beginGroup(QStringLiteral("VolumeManager"));
    const QStringList roots = settings.value(QStringLiteral("RootFolders")).toStringList();
    settings.endGroup();
    return roots;
}

QStringList bookmarkedRootFolders()
{
    QSettings settings;
    return bookmarkedRootFolders(settings);
}

// --- scanning ------------------------------------------------------------------------

void listFolderSorted(const QString& folder, const FileExtensionFilter& filter, QList<Util::FileEntry>* files,
                      QList<Util::FileEntry>* folders)
{
    QList<Util::FileEntry> f, d;
    Util::enumerateFolderEntries(
        folder, filter, [&f](const Util::FileEntry& e) { f << e; }, [&d](const Util::FileEntry& e) { d << e; });
    auto byPath = [](const Util::FileEntry& a, const Util::FileEntry& b) { return a.path < b.path; };
    std::sort(f.begin(), f.end(), byPath);
    std::sort(d.begin(), d.end(), byPath);
    if (files)
        *files = f;
    if (folders)
        *folders = d;
}

bool isSidecarSuffix(const QString& suffix)
{
    if (suffix.isEmpty())
        return false;
    for (int v = XmpEdition5; v >= XmpBaseName; --v)
        if (suffix.compare(KSXmpPathInfo::sidecarSuffix(KSXmpVersion(v)), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

FolderScanResult scanFolderTree(const QString& root)
{
    FolderScanResult result;
    FileExtensionFilter all;
    all.acceptAll = true;
    const FileExtensionFilter supported = supportedFilter();
    QStringList pending{root};
    while (!pending.isEmpty()) {
        const QString folder = pending.takeFirst();
        QList<Util::FileEntry> files, subfolders;
        listFolderSorted(folder, all, &files, &subfolders);
        for (const Util::FileEntry& sub : subfolders)
            pending << withTrailingSlash(sub.path.filePath());
        for (const Util::FileEntry& file : files) {
            const QString suffix = suffixOf(file.path.fileName);
            if (supported.accepts(suffix))
                result.supported << file;
            else if (!isSidecarSuffix(suffix))
                result.unsupported << file;
        }
    }
    return result;
}

void scanMediaFiles(const QList<Util::FileEntry>& files, qint64 limit, const std::function<void(MediaItem)>& onValid,
                    const std::function<void(const FilePathString&)>& onInvalid)
{
    const qint64 count = limit < 0 ? files.size() : std::min<qint64>(limit, files.size());
    for (qint64 i = 0; i < count; ++i) {
        const Util::FileEntry& e = files.at(int(i));
        MediaItem item = imageItemForFile(e.path.folder, e.path.fileName, e.modified, e.size);
        const bool read = MetaDataIO::PushMetaData(item);
        if (read && !item.id().isNull())
            onValid(item);
        else
            onInvalid(e.path);
    }
}

// --- moving ------------------------------------------------------------------------

QString destinationPath(const QString& path, const QString& root, const QString& sub)
{
    if (root.isEmpty() || !path.startsWith(root))
        return path;
    return root + sub + path.mid(root.size());
}

bool moveFileNoReplace(const QString& from, const QString& to, QString* why)
{
    auto failWith = [why](const QString& text) {
        if (why)
            *why = text;
        return false;
    };
    if (from == to)
        return failWith(QStringLiteral("source and destination are one path"));
    if (!QDir().mkpath(QFileInfo(to).absolutePath()))
        return failWith(QStringLiteral("the destination folder cannot be made"));
    const QByteArray src = QFile::encodeName(from);
    const QByteArray dst = QFile::encodeName(to);
    // One step that refuses an existing destination: no window between a check and the move.
    if (::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) == 0)
        return true;
    const int error = errno;
    if (error == EINVAL || error == ENOSYS) {
        // A file system without the flag: a hard link refuses an existing name as well.
        if (::link(src.constData(), dst.constData()) == 0) {
            ::unlink(src.constData());
            return true;
        }
        if (errno != EXDEV && errno != EPERM)
            return failWith(QString::fromLocal8Bit(std::strerror(errno)));
    } else if (error != EXDEV) {
        return failWith(QString::fromLocal8Bit(std::strerror(error)));
    }
    // Across file systems: copy into a new file, make it durable, then remove the source.
    const int in = ::open(src.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return failWith(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st
    {};
    ::fstat(in, &st);
    const int out = ::open(dst.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
    if (out < 0) {
        const int e = errno;
        ::close(in);
        return failWith(QString::fromLocal8Bit(std::strerror(e)));
    }
    bool ok = platform::files::copyDescriptor(in, out);
    ok = ok && ::fsync(out) == 0;
    ok = (::close(out) == 0) && ok;
    ::close(in);
    if (!ok) {
        ::unlink(dst.constData());
        return failWith(QStringLiteral("the copy could not be written"));
    }
    Util::copyFileTimes(from, to);
    if (::unlink(src.constData()) != 0)
        return failWith(QString::fromLocal8Bit(std::strerror(errno)));
    return true;
}

QList<FilePathString> existingSidecars(const FilePathString& media)
{
    QList<FilePathString> found;
    KSXmpPathInfo::forEachXmpPath(media, [&found](const FilePathString& candidate, KSXmpVersion) {
        if (QFileInfo(candidate.filePath()).isFile())
            found << candidate;
        return true;
    });
    return found;
}

// --- procedures ----------------------------------------------------------------------

CheckReport checkLoaderAgainstFolder()
{
    CheckReport report;
    const QString root = pictureRoot();
    if (root.isEmpty() || !guard(report, {root}))
        return report;
    const QString dst = root + QStringLiteral("dst/");
    const FolderScanResult files = scanFolderTree(dst);

    DBTestUtil::DBData db(QStringLiteral("checkLoaderAgainstFolder"), kOptionsKeep, true);
    if (!db.isOpen() || !db.loader()) {
        report.fatal(QStringLiteral("db.isOpen( )"));
        return report;
    }
    // Written on the loading thread until the done flag is set, read here after it.
    QMap<QString, MediaList> mediaItems;
    int misCount = 0;
    bool folderLoaded = false;
    QStringList handlerFailures;
    DBTestUtil::DBData session = db;
    const auto c1 = QObject::connect(
        db.loader(), &MediaItemsPoolLoader::virtualPathLoadFinished, db.loader(),
        [&, session](const MediaItemsRequestPtr&, bool success) mutable {
            folderLoaded = success;
            session.setDone();
        },
        Qt::DirectConnection);
    const auto c2 = QObject::connect(
        db.loader(), &MediaItemsPoolLoader::virtualPathLoaded, db.loader(),
        [&](const VirtualPath& vp, MediaList& mis) {
            if (mediaItems.contains(vp.toString())) {
                handlerFailures << QStringLiteral("media_items.contains(vp)");
                return;
            }
            if (!mis.isEmpty())
                mediaItems.insert(vp.toString(), mis);
            misCount += mis.size();
        },
        Qt::DirectConnection);
    MediaItemsRequestPtr request(new MediaItemsRequest(MediaItemsRequest::FolderItems,
                                                       VirtualPath(FolderString(withTrailingSlash(dst))), true, 50));
    db.loader()->addRequest(request);
    db.wait(-1);
    QObject::disconnect(c1);
    QObject::disconnect(c2);
    db.shutdown();
    report.failures << handlerFailures;

    if (!folderLoaded)
        report.fail(QStringLiteral("folder_loaded"));
    if (files.supported.size() != misCount)
        report.fail(
            QStringLiteral("files.first.size() == mis_count (%1 != %2)").arg(files.supported.size()).arg(misCount));
    QMap<QString, MediaList> notOnFs = mediaItems;
    int notInDb = 0;
    for (const Util::FileEntry& file : files.supported) {
        const QString key = VirtualPath(FolderString(file.path.folder)).toString();
        auto it = notOnFs.find(key);
        bool found = false;
        if (it != notOnFs.end()) {
            for (int i = 0; i < it.value().size(); ++i) {
                if (it.value().at(i).mediaFile().fileName().toString() == file.path.fileName) {
                    it.value().removeAt(i);
                    if (it.value().isEmpty())
                        notOnFs.erase(it);
                    found = true;
                    break;
                }
            }
        }
        if (!found)
            ++notInDb;
    }
    if (!notOnFs.isEmpty())
        report.fail(QStringLiteral("notonfs_media_items.isEmpty()"));
    if (notInDb != 0)
        report.fail(QStringLiteral("notindb_media_items.isEmpty()"));
    return report;
}

CheckReport checkPoolLoadsFolder()
{
    CheckReport report;
    const QString root = pictureRoot();
    if (root.isEmpty() || !guard(report, {root}))
        return report;
    const FolderString dst(root + kDst);

    DBTestUtil::DBData db(QStringLiteral("checkPoolLoadsFolder"), kOptionsKeep, true);
    if (!db.isOpen()) {
        report.fatal(QStringLiteral("db.isOpen( )"));
        return report;
    }
    {
        // A binding of its own: the pool is made for this check alone and released with
        // the scope, and the process's choice of pool is left as it was.
        Service<PoolBinding>::ScopedOverride binding(std::make_shared<PoolBinding>());
        std::shared_ptr<CataloguePool> made = MediaItemsPoolFactory().makePool(DBManager::loaderThread());
        if (!made || !made->keepsEdits()) {
            report.fatal(QStringLiteral("the catalogue-backed media items pool could not be made"));
            db.shutdown();
            return report;
        }
        auto pool = std::make_unique<MediaItemsPool>(QStringLiteral("checkPoolLoadsFolder"), false);
        bool more = false;
        QObject::connect(pool.get(), &MediaItemsPool::moreMediaItems, pool.get(),
                         [&more](const VirtualPath&, const MediaList&, bool m) { more = m; });
        more = pool->loadFolder(dst, true);
        QElapsedTimer timer;
        timer.start();
        while (more && timer.elapsed() < kPoolLoadLimitMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(1);
        }
        if (more)
            report.fail(QStringLiteral("more (the pool did not finish loading %1 within %2 ms)")
                            .arg(dst.toString())
                            .arg(kPoolLoadLimitMs));
        bool stillMore = false;
        const MediaList mis = pool->mediaItems(dst, true, &stillMore);
        if (mis.isEmpty())
            report.fail(QStringLiteral("mis.isEmpty()"));
        logMessage(QStringLiteral("Pool loaded %1: %2 items.").arg(dst.toString()).arg(mis.size()));
        db.shutdown();
        // The front end first, then the pool it shares with the binding.
        pool.reset();
        made.reset();
    }
    return report;
}

CheckReport populateCatalogueTimed(const QString& group)
{
    CheckReport report;
    if (!guard(report, {}))
        return report;
    qint64 maxscans = -1;
    QSet<QString> folders;
    if (!guardedOptionFolders(report, group, maxscans, folders))
        return report;
    FolderScanResult files;
    scanFolders(folders, maxscans, files);
    logMessage(QStringLiteral("%1 files found.").arg(files.supported.size()));

    DBTestUtil::DBData db(QStringLiteral("populateCatalogueTimed"), kOptionsReset, true);
    if (!db.isOpen()) {
        report.fatal(QStringLiteral("db.isOpen( )"));
        return report;
    }
    QElapsedTimer timer;
    timer.start();
    int valid = 0;
    QStringList invalid;
    addFiles(files.supported, maxscans, writerIds(db), valid, invalid);
    logMessage(QStringLiteral("Processed - Valid: %1 Invalid: %2 Elapsed: %3")
                   .arg(valid)
                   .arg(invalid.size())
                   .arg(timer.elapsed()));
    db.shutdown();
    return report;
}

CheckReport searchNewImages(const QString& group)
{
    return newImages(group, false);
}

CheckReport importNewImages(const QString& group)
{
    return newImages(group, true);
}

CheckReport setAsideUnsupportedFiles(const QString& group)
{
    CheckReport report;
    const QString root = pictureRoot();
    if (!guard(report, {root}))
        return report;
    qint64 maxscans = -1;
    QSet<QString> folders;
    if (!guardedOptionFolders(report, group, maxscans, folders))
        return report;
    FolderScanResult files;
    scanFolders(folders, maxscans, files);
    logMessage(QStringLiteral("%1 supported files found. %2 unsupported files found.")
                   .arg(files.supported.size())
                   .arg(files.unsupported.size()));
    logMessage(kRule + QStringLiteral(" Unsupported files ") + kRule);
    for (const Util::FileEntry& e : files.unsupported) {
        const QString from = entryPath(e);
        const QString to = destinationPath(from, root, kUnsupported);
        logMessage(from);
        if (moveFileNoReplace(from, to))
            logMessage(QStringLiteral("---moved from: %1 to: %2").arg(from, to));
        else
            logMessage(QStringLiteral("----NOT moved from: %1 to: %2").arg(from, to));
    }
    return report;
}

// --- catalogue against folders ---------------------------------------------------------

MediaFiles getMediaFiles(const FolderString& root)
{
    MediaFiles result;
    FileExtensionFilter filter = supportedFilter();
    filter.extensions.insert(QStringLiteral("xmp"));
    QStringList pending{root.toString()};
    auto byPath = [](const Util::FileEntry& a, const Util::FileEntry& b) { return a.path < b.path; };
    while (!pending.isEmpty()) {
        const QString folder = pending.takeFirst();
        QList<Util::FileEntry> files, subfolders;
        listFolderSorted(folder, filter, &files, &subfolders);
        for (const Util::FileEntry& sub : subfolders)
            pending << withTrailingSlash(sub.path.filePath());
        if (files.isEmpty())
            continue;
        QList<Util::FileEntry> media, sidecars;
        for (const Util::FileEntry& f : files)
            (suffixOf(f.path.fileName).compare(QLatin1String("xmp"), Qt::CaseInsensitive) == 0 ? sidecars : media) << f;

        // Each candidate place of the folder is listed once; photos then look up by search.
        QMap<int, QList<Util::FileEntry>> lists;
        const QString folderKey = withTrailingSlash(folder);
        KSXmpPathInfo::forEachXmpPath(
            FilePathString(folderKey, QString()), [&](const FilePathString& candidate, KSXmpVersion version) {
                const QString suffix = suffixOf(candidate.fileName);
                if (ks_pathcmp(candidate.folder, folderKey) == 0
                    && suffix.compare(QLatin1String("xmp"), Qt::CaseInsensitive) == 0) {
                    lists[int(version)] = sidecars;
                } else if (QFileInfo(candidate.folder).isDir()) {
                    FileExtensionFilter only;
                    only.extensions.insert(suffix.toLower());
                    QList<Util::FileEntry> listed;
                    listFolderSorted(QFileInfo(candidate.folder).absoluteFilePath(), only, &listed, nullptr);
                    lists[int(version)] = listed;
                }
                return true;
            });

        QMap<FileNameString, MediaFileWithSidecar>& entry = result[FolderString(folderKey)];
        for (const Util::FileEntry& m : media) {
            QList<Util::FileEntry> found;
            KSXmpPathInfo::forEachXmpPath(m.path, [&](const FilePathString& candidate, KSXmpVersion version) {
                auto l = lists.find(int(version));
                if (l == lists.end())
                    return true;
                Util::FileEntry probe;
                probe.path = candidate;
                auto it = std::lower_bound(l.value().begin(), l.value().end(), probe, byPath);
                if (it != l.value().end() && it->path == candidate) {
                    found << *it;
                    l.value().erase(it);
                }
                return true;
            });
            MediaFileWithSidecar value;
            value.file = m;
            if (!found.isEmpty())
                value.sidecar = found.first();
            entry.insert(FileNameString(m.path.fileName), value);
        }
    }
    return result;
}

QStringList mountedBookmarks(QSettings& settings, const QStringList& mountedVolumeNames)
{
    QStringList bookmarks;
    const QStringList roots = bookmarkedRootFolders(settings);
    settings.beginGroup(QStringLiteral("VolumeManager"));
    for (int i = 0; i < roots.size(); ++i) {
        // The volume manager keeps the name of each root folder's volume of record in an
        // entry of its own, numbered like the list.
        const QString volume = settings.value(QStringLiteral("Folder%1/Name").arg(i)).toString();
        if (!roots.at(i).isEmpty() && !volume.isEmpty() && mountedVolumeNames.contains(volume))
            bookmarks << roots.at(i);
    }
    settings.endGroup();
    return bookmarks;
}

CheckReport checkCatalogueAgainstFolders()
{
    CheckReport report;
    if (!guard(report, {}))
        return report;
    // A mounted volume by its display name and by the name the volume manager records for
    // it: the last folder of its mount point, "/" for the root.
    QStringList names;
    for (const MountedVolume& v : mountedVolumes()) {
        names << v.displayName;
        const QString mountPoint = QDir::cleanPath(v.rootPath);
        names << (mountPoint == QLatin1String("/") ? mountPoint : QFileInfo(mountPoint).fileName());
    }
    QSettings settings;
    const QStringList bookmarks = mountedBookmarks(settings, names);
    qDebug() << bookmarks;
    if (bookmarks.size() != 1) {
        report.fatal(QStringLiteral("bookmarks.size() == 1"));
        return report;
    }
    const QString db = QDir(dataFolder()).filePath(QStringLiteral("db/"));
    return checkCatalogueAgainstFolder(db + QStringLiteral("strovan.db"), db + QStringLiteral("extra.db"),
                                       FolderString(withTrailingSlash(bookmarks.first())));
}

CheckReport checkCatalogueAgainstFolder(const QString& mainPath, const QString& extraPath, const FolderString& root)
{
    CheckReport report;
    const QString mainName = QStringLiteral("MAIN_DB");
    const QString extraName = QStringLiteral("EXTRA_DB");
    {
        QSqlDatabase dbMain = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), mainName);
        QSqlDatabase dbExtra = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), extraName);
        // Read-only: a missing file must not be created empty.
        dbMain.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        dbExtra.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        dbMain.setDatabaseName(mainPath);
        dbExtra.setDatabaseName(extraPath);
        auto run = [&] {
            if (!dbMain.open()) {
                report.fatal(QStringLiteral("db_main.open( )"));
                return;
            }
            if (!dbExtra.open()) {
                report.fatal(QStringLiteral("db_extra.open( )"));
                return;
            }
            DBCommon::AllItems mediaItems;
            if (!DBCommon::loadAllMediaItems(dbMain, dbExtra, root, mediaItems)) {
                report.fatal(
                    QStringLiteral("DBCommon::loadAllMediaItems( db_main, db_extra, root_folder, media_items)"));
                return;
            }
            MediaFiles mediaFiles = getMediaFiles(root);
            auto aliveCount = [](const QList<MediaItem>& mis) {
                return int(std::count_if(mis.begin(), mis.end(), [](const MediaItem& m) { return !m.isDeleted(); }));
            };
            for (auto f = mediaItems.cbegin(); f != mediaItems.cend(); ++f) {
                auto files = mediaFiles.find(f.key());
                if (files == mediaFiles.end()) {
                    int alive = 0;
                    for (const QList<MediaItem>& mis : f.value())
                        alive += aliveCount(mis);
                    if (alive != 0)
                        report.fail(QStringLiteral("0 == alive_count (%1) for %2").arg(alive).arg(f.key().toString()));
                    continue;
                }
                for (auto n = f.value().cbegin(); n != f.value().cend(); ++n) {
                    const QList<MediaItem>& mis = n.value();
                    auto file = files.value().find(n.key());
                    if (file == files.value().end()) {
                        const int alive = aliveCount(mis);
                        if (alive != 0)
                            report.fail(QStringLiteral("0 == alive_count (%1) for %2%3")
                                            .arg(alive)
                                            .arg(f.key().toString(), n.key().toString()));
                        continue;
                    }
                    const QString where = f.key().toString() + n.key().toString();
                    if (mis.isEmpty()) {
                        report.fatal(QStringLiteral("mis.size() > 0"));
                        return;
                    }
                    if (mis.size() == 1) {
                        const MediaItem& mi = mis.first();
                        if (mi.isDeleted()) {
                            report.fail(QStringLiteral("mi.isDeleted() for %1").arg(where));
                        } else {
                            const Util::FileEntry& sidecar = file.value().sidecar;
                            const QDateTime recorded = mi.mediaFile().sidecarLastModified();
                            if (!sidecar.path.fileName.isEmpty()) {
                                if (recorded != sidecar.modified)
                                    report.fail(QStringLiteral("mi.mediaFile().sidecarLastModified() == "
                                                               "sidecar_file.modificationTime for %1")
                                                    .arg(where));
                            } else if (!recorded.isNull()) {
                                report.fail(
                                    QStringLiteral("mi.mediaFile().sidecarLastModified().isNull() for %1").arg(where));
                            }
                        }
                    } else if (mis.size() == 2) {
                        if (mis.at(0).isDeleted() == mis.at(1).isDeleted())
                            report.fail(QStringLiteral("false (%1)").arg(where));
                    } else {
                        report.fail(QStringLiteral("false (%1)").arg(where));
                    }
                    files.value().erase(file);
                    if (files.value().isEmpty())
                        mediaFiles.erase(files);
                }
            }
            if (!mediaFiles.isEmpty())
                report.fail(QStringLiteral("media_files.isEmpty()"));
            for (auto i = mediaFiles.cbegin(); i != mediaFiles.cend(); ++i)
                if (i.value().isEmpty())
                    report.fail(QStringLiteral("!i.value().isEmpty() for %1").arg(i.key().toString()));
        };
        run();
        dbMain.close();
        dbExtra.close();
    }
    QSqlDatabase::removeDatabase(mainName);
    QSqlDatabase::removeDatabase(extraName);
    return report;
}

CheckReport populateFromPictureFolder()
{
    CheckReport report;
    const QString folder = pictureFolder();
    if (!guard(report, {folder}))
        return report;
    DBTestUtil::DBData db(QStringLiteral("populateFromPictureFolder"), kOptionsResetWithPool, true);
    if (!db.isOpen()) {
        report.fatal(QStringLiteral("db.isOpen( )"));
        return report;
    }
    QList<Util::FileEntry> files;
    QStringList pending;
    if (!folder.isEmpty())
        pending << folder;
    const FileExtensionFilter filter = supportedFilter();
    while (!pending.isEmpty()) {
        QList<Util::FileEntry> listed, subfolders;
        listFolderSorted(pending.takeFirst(), filter, &listed, &subfolders);
        for (const Util::FileEntry& sub : subfolders)
            pending << sub.path.filePath();
        files << listed;
    }
    int valid = 0;
    QStringList invalid;
    addFiles(files, -1, writerIds(db), valid, invalid);
    logMessage(QStringLiteral("Processed - Valid: %1 Invalid: %2").arg(valid).arg(invalid.size()));
    db.shutdown();
    return report;
}

// --- generated picture trees ---------------------------------------------------------

bool writeSampleSidecar(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray packet
        = "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
          "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
          "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"3\"/></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
    if (file.write(packet) != packet.size() || !file.flush())
        return false;
    // Folder listings give whole seconds; a generated tree stays comparable with them.
    return file.setFileTime(QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch()),
                            QFileDevice::FileModificationTime);
}

QStringList writeSampleJpegs(const QString& folder, int first, int count, bool sidecars)
{
    QStringList paths;
    if (!QDir().mkpath(folder))
        return paths;
    for (int i = first; i < first + count; ++i) {
        QImage image(8, 8, QImage::Format_RGB888);
        image.fill(QColor::fromRgb(uint(0xff000000u | uint(i * 2654435761u))));
        // The index in a comment near the start and in the pixels near the end: the
        // content hash samples both.
        image.setText(QStringLiteral("Description"), QStringLiteral("sample %1").arg(i));
        const QString path = QDir(folder).filePath(QStringLiteral("img%1.jpg").arg(i));
        if (!image.save(path, "JPEG", 90))
            continue;
        if (sidecars && !writeSampleSidecar(path + QStringLiteral(".xmp")))
            continue;
        paths << path;
    }
    return paths;
}

} // namespace CatalogueChecks
