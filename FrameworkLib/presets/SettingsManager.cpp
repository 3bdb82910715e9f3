#include "FrameworkLib/presets/SettingsManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QReadLocker>
#include <QSaveFile>
#include <QTextStream>
#include <QTimer>
#include <QWriteLocker>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "FrameworkLib/core/AppFolders.h"
#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/presets/AbstractSettingsScene.h"
#include "FrameworkLib/presets/PresetLibraryHost.h"
#include "FrameworkLib/presets/VerifyManifestThread.h"
#include "FrameworkLib/settings/ParameterKeys.h"
#include "FrameworkLib/virtualpaths/SortedListItemModel.h"

namespace {

std::unique_ptr<SettingsManager> g_instance; // main thread

void destroyInstance()
{
    g_instance.reset();
}

using NamePair = QPair<QString, QString>;

const QString kYes = QStringLiteral("YES");
const QString kNo = QStringLiteral("NO");

// A manifest's "path" comes from a file the user can edit: it must name a preset file
// below its root. Returns the cleaned path, or an empty string when it does not.
QString safeManifestPath(const QString& path)
{
    for (const QChar c : path) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return QString();
    }
    const QString cleaned = QDir::cleanPath(path);
    if (!cleaned.startsWith(QLatin1Char('/')) || cleaned == QLatin1String("/..")
        || cleaned.startsWith(QLatin1String("/../")))
        return QString();
    if (!cleaned.endsWith(SettingsManager::presetExtension(), Qt::CaseInsensitive)
        || cleaned.size() <= SettingsManager::presetExtension().size() + 1)
        return QString();
    return cleaned;
}

int filterModeOf(const MediaParams& params)
{
    const QVariant mode = params.value(ParamKeys::FiMO);
    if (mode.type() == QVariant::Int)
        return mode.toInt();
    bool ok = false;
    const int value = mode.toInt(&ok);
    return ok ? value : 0;
}

} // namespace

const QString& SettingsManager::manifestFileName()
{
    static const QString name = QStringLiteral("manifest.xml");
    return name;
}

const QString& SettingsManager::favoritesFileName()
{
    static const QString name = QStringLiteral("Fav.dat");
    return name;
}

const QString& SettingsManager::recentFolderName()
{
    static const QString name = QStringLiteral("Recently Used");
    return name;
}

const QString& SettingsManager::presetExtension()
{
    static const QString extension = QStringLiteral(".f1s");
    return extension;
}

SettingsManager::SettingsManager(QObject* parent)
    : QObject(parent), recentlyUsedName_(tr("Recently Used")), listModel_(new SortedListItemModel(this))
{
    loadSettings();
}

SettingsManager::~SettingsManager()
{
    // The verification only reads its snapshot and the disk: interrupt it and let it end.
    if (verifyThread_) {
        verifyThread_->requestInterruption();
        verifyThread_->wait();
    }
}

SettingsManager& SettingsManager::instance()
{
    if (!g_instance) {
        g_instance = std::make_unique<SettingsManager>();
        // Gone before the application object, so no thread or timer outlives it.
        qAddPostRoutine(destroyInstance);
    }
    return *g_instance;
}

// ---- library changes (main thread) -------------------------------------------------

void SettingsManager::clearLibrary()
{
    {
        QWriteLocker lock(&entriesLock_);
        entries_.clear();
    }
    keyOrder_.clear();
    listModel_->clear();
    if (sceneAttached_)
        scene_->clearAll();
}

void SettingsManager::storeEntry(const QString& key, EntryPtr entry)
{
    QWriteLocker lock(&entriesLock_);
    entries_.insert(key, std::move(entry));
}

void SettingsManager::removeEntry(const QString& key)
{
    QWriteLocker lock(&entriesLock_);
    entries_.remove(key);
}

void SettingsManager::setEntryFavorite(const EntryPtr& entry, bool favorite)
{
    QWriteLocker lock(&entriesLock_);
    entry->favorite = favorite;
}

SettingsManager::EntryPtr SettingsManager::entry(const QString& key) const
{
    return entries_.value(key);
}

void SettingsManager::dropSetting(const QString& key)
{
    if (sceneAttached_)
        scene_->removeSetting(key);
    removeEntry(key);
    listModel_->removeItemByIdentifier(key);
}

QStringList SettingsManager::keys() const
{
    QReadLocker lock(&entriesLock_);
    return entries_.keys();
}

// ---- folders and keys ---------------------------------------------------------------

QString SettingsManager::factorySettingsFolder() const
{
    const auto host = PresetLibraryHost::instance();
    return host->systemPresetRoot() + QLatin1Char('/') + host->presetFolderName();
}

QString SettingsManager::userSettingsFolder() const
{
    const auto host = PresetLibraryHost::instance();
    return host->userPresetRoot() + QLatin1Char('/') + host->presetFolderName();
}

QString SettingsManager::manifestPath() const
{
    return userSettingsFolder() + QLatin1Char('/') + manifestFileName();
}

QString SettingsManager::favoritesPath() const
{
    return userSettingsFolder() + QLatin1Char('/') + favoritesFileName();
}

QString SettingsManager::rootFor(bool userOrRecent) const
{
    return userOrRecent ? userSettingsFolder() : factorySettingsFolder();
}

QString SettingsManager::relativeToUserFolder(const QString& absolutePath) const
{
    const QString root = userSettingsFolder();
    return absolutePath.startsWith(root) ? absolutePath.mid(root.size()) : absolutePath;
}

QString SettingsManager::settingKey(const QString& path, bool user, bool recent)
{
    return (user || recent ? QStringLiteral("<") : QStringLiteral(">")) + path;
}

QString SettingsManager::settingFilePath(const QString& key) const
{
    SettingEntry e;
    if (!settingEntry(key, e))
        return QString();
    const QString root = rootFor(e.user || e.recent);
    return e.path.startsWith(QLatin1Char('/')) ? root + e.path : root + QLatin1Char('/') + e.path;
}

bool SettingsManager::contains(const QString& key) const
{
    QReadLocker lock(&entriesLock_);
    return entries_.contains(key);
}

bool SettingsManager::settingEntry(const QString& key, SettingEntry& out) const
{
    QReadLocker lock(&entriesLock_);
    const EntryPtr e = entries_.value(key);
    if (!e)
        return false;
    out = *e;
    return true;
}

QString SettingsManager::settingName(const QString& key) const
{
    SettingEntry e;
    return settingEntry(key, e) ? e.name : QString();
}

// ---- loading ------------------------------------------------------------------------

void SettingsManager::loadSettings()
{
    removeStrayWrites();
    clearLibrary();
    // After a failed verification the manifest is not read again even when it could not
    // be removed: reading it would start the same verification without end.
    const bool fromManifest = !manifestInvalid_ && readManifest();
    if (!fromManifest) {
        clearLibrary();
        scanFolder(factorySettingsFolder(), false);
        scanFolder(userSettingsFolder(), true);
        DumpSettingsInfo();
        manifestInvalid_ = false;
    }
    libraryUnconfirmed_ = fromManifest;
    unmatchedFavorites_.clear();
    readFavorites();
    if (fromManifest && QFileInfo::exists(manifestPath()))
        startVerification();
}

bool SettingsManager::readManifest()
{
    clearLibrary();
    QFile file(manifestPath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // An empty file is an empty library. Anything else that is not whole XML (a write cut
    // short by a crash or a full disk) would yield only the entries before the cut: rebuild.
    if (file.size() == 0)
        return true;
    QXmlStreamReader xml(&file);
    if (!xml.readNextStartElement()) {
        if (!xml.hasError())
            return true; // no root element: an empty library
        logMessage(
            QStringLiteral("Preset manifest unreadable (%1), rebuilding from the folders").arg(xml.errorString()));
        return false;
    }
    if (xml.name() != AppFolders::instance().languageCode())
        return false;

    QSet<NamePair> pairs;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != QLatin1String("s"))
            continue;
        const QXmlStreamAttributes attrs = xml.attributes();
        QString category = attrs.value(QLatin1String("cat")).toString();
        QString name = attrs.value(QLatin1String("set")).toString();
        const QString tooltip = attrs.value(QLatin1String("tooltip")).toString();
        const bool user = attrs.value(QLatin1String("user")) == kYes;
        const bool recent = attrs.value(QLatin1String("recent")) == kYes;
        bool ok = false;
        int filterMode = attrs.value(QLatin1String("filterMode")).toInt(&ok);
        if (!ok)
            filterMode = 0;
        const QString rawPath = attrs.value(QLatin1String("path")).toString();
        if (category.isEmpty())
            category = tr("Unknown Category");
        if (name.isEmpty())
            name = tr("Unknown Name");
        if (rawPath.isEmpty())
            return false;
        const QString path = safeManifestPath(rawPath);
        if (path.isEmpty()) {
            logMessage(QStringLiteral("Preset manifest: dropped an entry with the path %1").arg(rawPath));
            continue;
        }
        if (user || recent) {
            const NamePair pair(category, name);
            if (pairs.contains(pair))
                continue;
            pairs.insert(pair);
        }
        keyOrder_.append(addSetting(category, name, path, tooltip, user, recent, filterMode, false));
    }
    if (xml.hasError()) {
        logMessage(QStringLiteral("Preset manifest unreadable at line %1 (%2), rebuilding from the folders")
                       .arg(xml.lineNumber())
                       .arg(xml.errorString()));
        return false;
    }
    return true;
}

void SettingsManager::scanFolder(const QString& folder, bool isUser)
{
    QStringList ancestors;
    scanFolder(folder, isUser, ancestors);
}

void SettingsManager::scanFolder(const QString& folder, bool isUser, QStringList& ancestors)
{
    const bool isRecent = folder.endsWith(recentFolderName());
    const QDir dir(folder);
    if (!dir.exists())
        return;
    const QString canonical = dir.canonicalPath();
    if (ancestors.contains(canonical))
        return; // a link back up: its presets are already being read
    const QString root = isUser ? userSettingsFolder() : factorySettingsFolder();
    const QDir::SortFlags order = isRecent ? (QDir::Time | QDir::Reversed) : QDir::SortFlags(QDir::Name);
    const QFileInfoList files = dir.entryInfoList({QStringLiteral("*") + presetExtension()}, QDir::Files, order);

    struct Found
    {
        QString relative;
        QString key;
    };
    QList<Found> found;
    for (const QFileInfo& file : files) {
        const QString relative = file.absoluteFilePath().mid(root.size());
        const QString key = settingKey(relative, isUser, isRecent);
        if (sceneAttached_ && entries_.contains(key))
            continue;
        keyOrder_.append(key);
        found.append(Found{relative, key});
    }

    QSet<NamePair> pairs;
    for (const EntryPtr& e : qAsConst(entries_)) {
        if (e->user || e->recent)
            pairs.insert(NamePair(e->category, e->name));
    }

    for (const Found& f : qAsConst(found)) {
        MediaParams params;
        if (!MediaParams::loadFromFile(root + QLatin1Char('/') + f.relative.mid(1), params, isUser))
            continue;
        QString name, category, description;
        if (!params.localizedPresetInfo(QString(), name, category, description))
            continue;
        if (category.isEmpty())
            category = tr("Unknown Category");
        if (name.isEmpty())
            name = tr("Unknown Name");
        if (isUser) {
            const NamePair pair(category, name);
            if (pairs.contains(pair)) {
                keyOrder_.removeOne(f.key);
                continue;
            }
            pairs.insert(pair);
        }
        const QString key
            = addSetting(category, name, f.relative, description, isUser, isRecent, filterModeOf(params), false);
        if (sceneAttached_)
            addSettingToScene(key);
    }

    ancestors.append(canonical);
    for (const QString& sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        scanFolder(dir.absolutePath() + QLatin1Char('/') + sub, isUser, ancestors);
    ancestors.removeLast();
}

QString SettingsManager::addSetting(const QString& category, const QString& name, const QString& path,
                                    const QString& tooltip, bool user, bool recent, int filterMode, bool favorite)
{
    auto e = std::make_shared<SettingEntry>();
    e->path = path;
    e->tooltip = tooltip;
    e->favorite = favorite;
    e->user = user && !recent;
    e->filterMode = filterMode;
    e->recent = recent;
    e->category = category;
    e->name = name;
    const QString key = settingKey(path, user, recent);
    storeEntry(key, std::move(e));
    QStringList parts;
    if (user)
        parts << tr("User");
    parts << category << name;
    // The list skips only exact duplicates of a name: a setting stored again under its key
    // (a rename or a new category) drops its old row first.
    listModel_->removeItemByIdentifier(key);
    listModel_->addItem(parts.join(QStringLiteral(" > ")), key);
    return key;
}

// ---- browser ------------------------------------------------------------------------

void SettingsManager::setScene(AbstractSettingsScene* scene)
{
    scene_ = scene;
    if (!scene_)
        return;
    scene_->clearAll();
    sceneAttached_ = true; // additions reach the browser from here on
    for (const QString& key : qAsConst(keyOrder_)) {
        if (entries_.contains(key))
            addSettingToScene(key);
    }
    scene_->applyFilter(true);
    scene_->restoreExpandedCategories();
    if (manifestDirty_)
        DumpSettingsInfo();
    if (importPending_) {
        importPending_ = false;
        QTimer::singleShot(10, this, &SettingsManager::scanForImportedSettings);
    }
}

void SettingsManager::addSettingToScene(const QString& key)
{
    const EntryPtr e = entry(key);
    if (!e || !sceneAttached_)
        return;
    scene_->addSetting(key, e->category, e->category == recentlyUsedName_, e->name, wrapTooltip(e->tooltip));
    scene_->setSettingProperty(key, ParamKeys::favs, e->favorite);
    scene_->setSettingProperty(key, ParamKeys::SEus, e->user);
    scene_->setSettingProperty(key, ParamKeys::FiMO, e->filterMode);
    scene_->setSettingProperty(key, ParamKeys::recs, e->recent);
    scene_->setSettingProperty(key, ParamKeys::seID, key);
}

// ---- manifest and favourites ----------------------------------------------------------

void SettingsManager::DumpSettingsInfo()
{
    if (manifestInvalid_)
        return;
    if (!sceneAttached_) {
        manifestDirty_ = true;
        return;
    }
    manifestDirty_ = false;
    const QString path = manifestPath();
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo(folder).isDir())
        AppFolders::makePath(folder);

    // Written beside and renamed into place: a reader never sees half a manifest.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        logMessage(QStringLiteral("Preset manifest could not be written: %1").arg(path));
        return;
    }
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(4);
    xml.writeStartDocument();
    xml.writeStartElement(AppFolders::instance().languageCode());
    for (const QString& key : scene_->settingKeysInOrder()) {
        const EntryPtr e = entry(key);
        if (!e)
            continue;
        xml.writeStartElement(QStringLiteral("s"));
        xml.writeAttribute(QStringLiteral("cat"), e->category);
        xml.writeAttribute(QStringLiteral("set"), e->name);
        xml.writeAttribute(QStringLiteral("tooltip"), e->tooltip);
        xml.writeAttribute(QStringLiteral("user"), e->user ? kYes : kNo);
        xml.writeAttribute(QStringLiteral("recent"), e->recent ? kYes : kNo);
        xml.writeAttribute(QStringLiteral("filterMode"), QString::number(e->filterMode));
        xml.writeAttribute(QStringLiteral("path"), e->path);
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    if (xml.hasError() || !file.commit()) {
        logMessage(QStringLiteral("Preset manifest could not be written: %1").arg(path));
        return;
    }
    writeFavorites();
}

void SettingsManager::writeFavorites()
{
    const QString path = favoritesPath();
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo(folder).isDir())
        AppFolders::makePath(folder);
    QByteArray bytes;
    for (auto it = entries_.cbegin(); it != entries_.cend(); ++it) {
        if (it.value()->favorite)
            bytes += it.key().toUtf8() + '\n';
    }
    for (const QString& key : qAsConst(unmatchedFavorites_)) {
        if (!entries_.contains(key))
            bytes += key.toUtf8() + '\n';
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        logMessage(QStringLiteral("Preset favourites could not be written: %1").arg(path));
}

void SettingsManager::readFavorites()
{
    QFile file(favoritesPath());
    if (!file.open(QIODevice::ReadOnly))
        return;
    bool unknown = false;
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        if (line.endsWith('\n'))
            line.chop(1);
        if (line.endsWith('\r'))
            line.chop(1);
        const QString key = QString::fromUtf8(line);
        const EntryPtr e = entry(key);
        if (!e) {
            if (libraryUnconfirmed_) {
                if (!key.isEmpty() && !unmatchedFavorites_.contains(key))
                    unmatchedFavorites_.append(key);
            } else {
                unknown = true;
            }
            continue;
        }
        setEntryFavorite(e, true);
        if (sceneAttached_)
            scene_->setSettingProperty(key, ParamKeys::favs, true);
    }
    file.close();
    if (unknown)
        writeFavorites();
}
