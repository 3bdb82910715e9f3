#include "FrameworkLib/collections/KeywordManager.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QCompleter>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListView>
#include <QSessionManager>
#include <QTimer>

#include "FrameworkLib/collections/Analytics.h"
#include "FrameworkLib/collections/CollectionsFile.h"
#include "FrameworkLib/collections/CollectionsGridModel.h"
#include "FrameworkLib/collections/KeywordSetModel.h"
#include "FrameworkLib/collections/KeywordSetsFile.h"
#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/settings/SharedSettings.h"
#include "FrameworkLib/virtualpaths/SortedListItemModel.h"
#include "FrameworkLib/virtualpaths/VirtualPathsPoolPrivate.h"

namespace {

using Registry = VirtualPathsPoolPrivate;

const QString recentsKey = QStringLiteral("recents");
constexpr quint32 keywordScheme = VirtualPath::KeywordScheme;

QString leaf(const VirtualPath& path)
{
    return path.fragments().isEmpty() ? QString() : path.fragments().last();
}

bool sameList(const VirtualPathList& a, const VirtualPathList& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (a.at(i).toString() != b.at(i).toString())
            return false;
    }
    return true;
}

QStringList pathTexts(const VirtualPathSet& paths)
{
    QStringList texts;
    for (const VirtualPath& p : paths)
        texts << p.toString();
    texts.sort();
    return texts;
}

} // namespace

KeywordManager::KeywordManager(const QString& dataFolder, CollectionsGridModel* itemModel)
    : QObject(itemModel), Undoable(std::make_shared<KeywordsUndoStateFragmentData>()), dataFolder_(dataFolder),
      itemModel_(itemModel), pool_(new KeywordsPool(this)), autocompleteModel_(new SortedListItemModel(this)),
      autocompleteTimer_(new QTimer(this)), setModel_(new KeywordSetModel(this)), saveTimer_(new QTimer(this))
{
    qRegisterMetaType<VirtualPath>("VirtualPath");
    qRegisterMetaType<QList<VirtualPath>>("QList<VirtualPath>");
    setObjectName(QStringLiteral("KeywordManager"));

    loadKeywordSets();
    // The one fragment is both captured and current: the first undo returns to the file.
    static_cast<KeywordsUndoStateFragmentData*>(currentFragment().get())->sets = keywordSets();

    autocompleteTimer_->setSingleShot(true);
    autocompleteTimer_->setInterval(autocompleteDelay);
    connect(autocompleteTimer_, &QTimer::timeout, this, &KeywordManager::queueAutocompleteCommit);
    saveTimer_->setSingleShot(true);
    saveTimer_->setInterval(saveDelay);
    connect(saveTimer_, &QTimer::timeout, this, &KeywordManager::saveKeywordSets);
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &KeywordManager::flush);
    // A session that ends may not let the program quit in order.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) {
            saveRecents();
            flush();
        });
    }

    connect(pool_, &KeywordsPool::keywordsInserted, this, &KeywordManager::onKeywordsInserted);
    connect(pool_, &KeywordsPool::keywordsRemoved, this, &KeywordManager::onKeywordsRemoved);
    connect(pool_, &KeywordsPool::keywordsRenamed, this, &KeywordManager::onKeywordsRenamed);
    connect(pool_, &KeywordsPool::keywordsAdded, this, &KeywordManager::onKeywordsAdded);
    connect(pool_, &VirtualPathsPool::virtualPathDeletedFromEdits, this, &KeywordManager::onKeywordDeletedFromEdits);
    connect(pool_, &KeywordsPool::keywordDeleted, this, &KeywordManager::onKeywordDeleted);
    connect(pool_, &KeywordsPool::keywordMoved, this, &KeywordManager::onKeywordMoved);
    connect(pool_, &KeywordsPool::keywordPresetInserted, this, &KeywordManager::onPresetInserted);
    connect(pool_, &KeywordsPool::keywordPresetRemoved, this, &KeywordManager::onPresetRemoved);
    connect(pool_, &KeywordsPool::keywordPresetRenamed, this, &KeywordManager::onPresetRenamed);

    const VirtualPathList all = allKeywords();
    QStringList texts;
    texts.reserve(all.size());
    for (const VirtualPath& keyword : all)
        texts << autocompleteText(keyword);
    autocompleteModel_->setList(texts);

    // The queue sees each change before the tree does.
    connect(this, &KeywordManager::keywordAdded, this, &KeywordManager::queueAutocompleteAdd);
    connect(this, &KeywordManager::keywordRemoved, this, &KeywordManager::queueAutocompleteRemove);
    connect(this, &KeywordManager::keywordMoved, this, &KeywordManager::queueAutocompleteMove);
    connect(this, &KeywordManager::recentsChanged, setModel_, &KeywordSetModel::setRecents);
    setModel_->setAllKeywords(all);
    connect(this, &KeywordManager::keywordAdded, setModel_, &KeywordSetModel::keywordAdded);
    connect(this, &KeywordManager::keywordRemoved, setModel_, &KeywordSetModel::keywordRemoved);
    connect(this, &KeywordManager::keywordMoved, setModel_, &KeywordSetModel::keywordMoved);

    proxy_ = new KeywordSetProxyModel(setModel_);
    loadRecents();
}

KeywordManager::~KeywordManager()
{
    saveRecents();
    saveKeywordSets();
}

QString KeywordManager::filePath() const
{
    return QDir(dataFolder_).absoluteFilePath(objectName() + QStringLiteral(".json"));
}

QString KeywordManager::defaultSetName() const
{
    return tr("Default");
}

// ---- queries --------------------------------------------------------------------------

VirtualPathList KeywordManager::allKeywords() const
{
    return Registry::virtualPaths(keywordScheme, VirtualPathsPresetId());
}

QSet<QString> KeywordManager::keywordSetNames() const
{
    const QStringList names = setModel_->keywordSetNames();
    return QSet<QString>(names.begin(), names.end());
}

bool KeywordManager::keywordExists(const VirtualPath& keyword) const
{
    return Registry::contains(keyword);
}

VirtualPath KeywordManager::registeredKeyword(const VirtualPath& keyword) const
{
    return Registry::virtualPath(keyword, VirtualPathsPresetId(), keyword);
}

VirtualPathSet KeywordManager::registeredKeywords(const VirtualPathSet& keywords) const
{
    VirtualPathSet out;
    for (const VirtualPath& keyword : keywords)
        out.insert(registeredKeyword(keyword));
    return out;
}

bool KeywordManager::keywordSetExists(const QString& name) const
{
    return !name.isEmpty() && Registry::preset(keywordScheme, name).scheme() == keywordScheme;
}

QList<VirtualPathsPreset> KeywordManager::keywordSets() const
{
    return Registry::presets(keywordScheme);
}

// ---- keyword sets ---------------------------------------------------------------------

VirtualPathsPreset KeywordManager::findOrCreateKeywordSet(const QString& name, bool* created)
{
    if (created)
        *created = false;
    // The empty name is every keyword, never a set.
    if (name.isEmpty())
        return VirtualPathsPreset();
    VirtualPathsPreset set = Registry::preset(keywordScheme, name);
    if (set.scheme() == keywordScheme)
        return set;
    if (!Registry::insertPreset(VirtualPathsPreset(keywordScheme, name)))
        return VirtualPathsPreset();
    if (created)
        *created = true;
    return Registry::preset(keywordScheme, name);
}

void KeywordManager::createKeywordSet(const QString& name)
{
    bool created = false;
    findOrCreateKeywordSet(name, &created);
    if (created)
        recordKeywordSets();
}

void KeywordManager::deleteKeywordSet(const QString& name)
{
    if (keywordSetExists(name) && Registry::removePreset(keywordScheme, name))
        recordKeywordSets();
}

void KeywordManager::renameKeywordSet(const QString& oldName, const QString& newName)
{
    if (oldName.isEmpty() || newName.isEmpty() || keywordSetExists(newName))
        return;
    if (Registry::changePresetId(keywordScheme, oldName, newName))
        recordKeywordSets();
}

VirtualPathSet KeywordManager::insertIntoKeywordSet(const VirtualPathSet& keywords, const QString& name, bool* created)
{
    if (created)
        *created = false;
    if (keywords.isEmpty())
        return {};
    const VirtualPathsPreset set = findOrCreateKeywordSet(name, created);
    if (set.scheme() != keywordScheme)
        return {};
    const VirtualPathList held = set.paths();
    const VirtualPathSet present(held.begin(), held.end());
    VirtualPathSet out;
    for (const VirtualPath& keyword : keywords) {
        if (present.contains(keyword))
            continue;
        if (!KeywordSetsFile::isAcceptable(keyword)) {
            logMessage(QStringLiteral("KeywordManager - [Warning]: refused the keyword %1.").arg(keyword.toString()));
            continue;
        }
        const VirtualPath added = Registry::addVirtualPath(keyword, name);
        if (!added.isEmpty())
            out.insert(added);
    }
    return out;
}

void KeywordManager::addKeywordsToSet(const VirtualPathSet& keywords, const QString& name)
{
    if (!insertIntoKeywordSet(keywords, name).isEmpty())
        recordKeywordSets();
}

void KeywordManager::removeKeywordFromSet(const VirtualPath& keyword, const QString& name)
{
    // The empty id would take the keyword out of every keyword.
    if (!name.isEmpty() && Registry::removeVirtualPath(keyword, name))
        recordKeywordSets();
}

void KeywordManager::removeKeywordsFromSet(const VirtualPathSet& keywords, const QString& name)
{
    if (name.isEmpty())
        return;
    for (const VirtualPath& keyword : keywords)
        Registry::removeVirtualPath(keyword, name);
}

VirtualPathSet KeywordManager::insertIntoDefaultSet(const VirtualPathSet& keywords)
{
    if (keywords.isEmpty())
        return {};
    const QString name = defaultSetName();
    const VirtualPathsPreset set = findOrCreateKeywordSet(name);
    if (set.scheme() != keywordScheme)
        return {};
    VirtualPathSet out;
    for (const VirtualPath& keyword : keywords) {
        if (set.contains(keyword))
            continue;
        if (!KeywordSetsFile::isAcceptable(keyword)) {
            logMessage(QStringLiteral("KeywordManager - [Warning]: refused the keyword %1.").arg(keyword.toString()));
            continue;
        }
        const VirtualPath added = Registry::addVirtualPath(keyword, name);
        if (!added.isEmpty())
            out.insert(added);
    }
    return out;
}

void KeywordManager::addNewKeywordsToDefaultSet(const VirtualPathSet& keywords)
{
    // Undo deletes only what this step brought into the catalogue: a keyword that was
    // registered before may be on images, and deleting it would take it off them all.
    VirtualPathSet registeredHere;
    for (const VirtualPath& keyword : keywords) {
        VirtualPathList chain;
        for (VirtualPath p = keyword; !p.fragments().isEmpty(); p = p.parent())
            chain.prepend(p);
        for (const VirtualPath& p : qAsConst(chain)) {
            if (!Registry::contains(p)) {
                registeredHere.insert(p); // its subtree is new as well
                break;
            }
        }
    }
    const VirtualPathSet added = insertIntoDefaultSet(keywords);
    if (added.isEmpty())
        return;
    VirtualPathSet deleteOnUndo;
    for (const VirtualPath& p : qAsConst(registeredHere)) {
        if (Registry::contains(p))
            deleteOnUndo.insert(Registry::virtualPath(p, VirtualPathsPresetId(), p));
    }
    current()->added.unite(added);
    captured()->deleted.unite(deleteOnUndo);
    recordKeywordSets();
}

// ---- keyword deletes and moves --------------------------------------------------------

void KeywordManager::deleteKeyword(const VirtualPath& keyword)
{
    const QUuid id = requestKeywordDelete(keyword);
    if (!id.isNull())
        pendingRequests_.insert(id);
}

void KeywordManager::moveKeyword(const VirtualPath& from, const VirtualPath& to)
{
    if (!KeywordSetsFile::isAcceptable(to, VirtualPath::NameSource::Typed)) {
        logMessage(QStringLiteral("KeywordManager::moveKeyword - [Warning]: refused the name %1.").arg(to.toString()));
        return;
    }
    const QUuid id = requestKeywordMove(from, to);
    if (!id.isNull())
        pendingRequests_.insert(id);
}

QUuid KeywordManager::requestKeywordDelete(const VirtualPath& keyword)
{
    if (!keywordExists(keyword))
        return QUuid();
    return pool_->deleteVirtualPath(keyword);
}

QUuid KeywordManager::requestKeywordMove(const VirtualPath& from, const VirtualPath& to)
{
    if (!KeywordSetsFile::isAcceptable(to))
        return QUuid();
    if (!keywordExists(from)) {
        moveRecentKeyword(from, to);
        return QUuid();
    }
    return pool_->moveVirtualPath(from, to);
}

QSet<QUuid> KeywordManager::requestKeywordDeletes(const VirtualPathSet& keywords)
{
    QSet<QUuid> ids;
    for (const VirtualPath& keyword : keywords) {
        const QUuid id = requestKeywordDelete(keyword);
        if (!id.isNull())
            ids.insert(id);
    }
    return ids;
}

QSet<QUuid> KeywordManager::requestKeywordMoves(const QHash<VirtualPath, VirtualPath>& moves)
{
    QSet<QUuid> ids;
    for (auto it = moves.constBegin(); it != moves.constEnd(); ++it) {
        const QUuid id = requestKeywordMove(it.key(), it.value());
        if (!id.isNull())
            ids.insert(id);
    }
    return ids;
}

// ---- the sets file --------------------------------------------------------------------

void KeywordManager::scheduleSave()
{
    if (!saveTimer_->isActive())
        saveTimer_->start();
}

bool KeywordManager::isSavePending() const
{
    return saveTimer_->isActive();
}

void KeywordManager::flush()
{
    if (saveTimer_->isActive())
        saveKeywordSets();
}

void KeywordManager::loadKeywordSets()
{
    QList<KeywordSetsFile::Set> sets;
    int skipped = 0;
    const CollectionsFile::Load load = CollectionsFile::loadWith(filePath(), [&](const QByteArray& bytes) {
        sets.clear();
        skipped = 0;
        return KeywordSetsFile::decode(bytes, &sets, &skipped);
    });
    switch (load) {
    case CollectionsFile::Load::Missing:
    case CollectionsFile::Load::SetAside: return;
    case CollectionsFile::Load::Unreadable: saveBlocked_ = true; return;
    case CollectionsFile::Load::Loaded: break;
    }
    if (skipped > 0)
        logMessage(QStringLiteral("KeywordManager - [Warning]: %1 unusable keywords in %2 were skipped.")
                       .arg(skipped)
                       .arg(filePath()));
    for (const KeywordSetsFile::Set& set : qAsConst(sets)) {
        // A set of that name is there already: the file's copy is left out.
        if (!Registry::insertPreset(VirtualPathsPreset(keywordScheme, set.name)))
            continue;
        if (!set.keywords.isEmpty())
            Registry::addVirtualPaths(set.keywords, set.name);
    }
    onDisk_ = KeywordSetsFile::encode(keywordSets());
}

void KeywordManager::saveKeywordSets()
{
    saveTimer_->stop();
    if (saveBlocked_)
        return;
    const QByteArray bytes = KeywordSetsFile::encode(keywordSets());
    if (bytes == onDisk_ && QFileInfo::exists(filePath()))
        return;
    if (CollectionsFile::save(filePath(), bytes))
        onDisk_ = bytes;
}

// ---- recent keywords ------------------------------------------------------------------

void KeywordManager::loadRecents()
{
    SharedSettings settings;
    settings.beginGroup(objectName());
    const QStringList stored = settings.value(recentsKey).toStringList();
    settings.endGroup();
    VirtualPathList recents;
    for (const QString& text : stored) {
        const VirtualPath parsed = VirtualPath::fromDisplayString(text, VirtualPath::KeywordScheme);
        if (parsed.fragments().isEmpty())
            continue;
        const VirtualPath keyword = registeredKeyword(parsed);
        if (!containsIgnoringCase(recents, keyword))
            recents << keyword;
    }
    recents_ = recents;
    if (!recents_.isEmpty())
        emit recentsChanged(recents_);
}

void KeywordManager::saveRecents()
{
    QStringList texts;
    for (const VirtualPath& keyword : qAsConst(recents_))
        texts << keyword.displayString();
    SharedSettings settings;
    settings.beginGroup(objectName());
    settings.setValue(recentsKey, texts);
    settings.endGroup();
}

void KeywordManager::setRecentsIfChanged(const VirtualPathList& recents)
{
    if (sameList(recents, recents_))
        return;
    recents_ = recents;
    emit recentsChanged(recents_);
}

void KeywordManager::addRecents(const VirtualPathSet& keywords)
{
    VirtualPathList added = keywords.values();
    std::sort(added.begin(), added.end(), [](const VirtualPath& a, const VirtualPath& b) {
        return QString::compare(leaf(a), leaf(b), Qt::CaseInsensitive) > 0;
    });
    VirtualPathList recents = recents_;
    for (const VirtualPath& keyword : qAsConst(added)) {
        removeAllIgnoringCase(recents, keyword);
        recents.prepend(keyword);
    }
    while (recents.size() > maxRecents)
        recents.removeLast();
    setRecentsIfChanged(recents);
}

void KeywordManager::moveRecentKeyword(const VirtualPath& from, const VirtualPath& to)
{
    VirtualPathList recents;
    for (const VirtualPath& keyword : qAsConst(recents_)) {
        const VirtualPath moved = keyword.reparented(from, to);
        if (!containsIgnoringCase(recents, moved))
            recents << moved;
    }
    setRecentsIfChanged(recents);
}

// ---- registry reports -----------------------------------------------------------------

void KeywordManager::onKeywordsInserted(QUuid, VirtualPathList vps, VirtualPathsPresetId presetId)
{
    if (!presetId.isEmpty()) {
        for (const VirtualPath& vp : qAsConst(vps))
            setModel_->insertKeyword(vp, presetId);
    }
    scheduleSave();
}

void KeywordManager::onKeywordsRemoved(QUuid, VirtualPathList vps, VirtualPathsPresetId presetId)
{
    if (!presetId.isEmpty()) {
        for (const VirtualPath& vp : qAsConst(vps))
            setModel_->removeKeyword(vp, presetId);
    }
    scheduleSave();
}

void KeywordManager::onKeywordsRenamed(QUuid, VirtualPathPairList vps, VirtualPathsPresetId presetId)
{
    if (!presetId.isEmpty()) {
        for (const VirtualPathPair& pair : qAsConst(vps))
            setModel_->keywordRenamed(pair.first, pair.second, presetId);
    }
    scheduleSave();
}

void KeywordManager::onKeywordsAdded(QUuid, VirtualPathList vps)
{
    for (const VirtualPath& vp : qAsConst(vps))
        emit keywordAdded(vp);
}

void KeywordManager::onKeywordDeletedFromEdits(QUuid requestId, VirtualPath, VirtualPathEditIds edits)
{
    if (pendingRequests_.contains(requestId))
        deletedEdits_.insert(requestId, edits);
}

void KeywordManager::onKeywordDeleted(QUuid requestId, VirtualPath vp)
{
    emit keywordRemoved(vp);
    scheduleSave();
    if (!pendingRequests_.remove(requestId))
        return;
    current()->deleted.insert(vp);
    KeywordsUndoStateFragmentData* before = captured();
    before->added.insert(vp);
    // Undo gives the images their keyword back, not only the catalogue.
    const VirtualPathEditIds edits = deletedEdits_.take(requestId);
    for (auto it = edits.constBegin(); it != edits.constEnd(); ++it)
        before->addedEdits[it.key()].unite(it.value());
    recordKeywordSets();
}

void KeywordManager::onKeywordMoved(QUuid requestId, VirtualPath from, VirtualPath to)
{
    emit keywordMoved(from, to);
    moveRecentKeyword(from, to);
    scheduleSave();
    if (!pendingRequests_.remove(requestId))
        return;
    current()->moves.insert(from, to);
    captured()->moves.insert(to, from);
    recordKeywordSets();
}

void KeywordManager::onPresetInserted(QUuid, VirtualPathsPresetId presetId)
{
    setModel_->addKeywordSet(presetId);
    for (const VirtualPath& vp : Registry::virtualPaths(keywordScheme, presetId))
        setModel_->insertKeyword(vp, presetId);
    scheduleSave();
}

void KeywordManager::onPresetRemoved(QUuid, VirtualPathsPresetId presetId)
{
    setModel_->removeKeywordSet(presetId);
    scheduleSave();
}

void KeywordManager::onPresetRenamed(QUuid, VirtualPathsPresetId presetId, VirtualPathsPresetId oldPresetId)
{
    setModel_->renameKeywordSet(oldPresetId, presetId);
    scheduleSave();
}

// ---- undo -----------------------------------------------------------------------------

KeywordManager::KeywordsUndoStateFragmentData* KeywordManager::current()
{
    // A fragment shared with the undo stack must never change under it.
    if (currentFragment().use_count() > 1)
        currentFragment() = currentFragment()->clone();
    return static_cast<KeywordsUndoStateFragmentData*>(currentFragment().get());
}

KeywordManager::KeywordsUndoStateFragmentData* KeywordManager::captured()
{
    // Changed in place: it is the state the next undo goes back to.
    return static_cast<KeywordsUndoStateFragmentData*>(capturedFragment().get());
}

void KeywordManager::recordKeywordSets()
{
    current()->sets = keywordSets();
    emit undoableChanged();
}

void KeywordManager::afterCapture()
{
    current()->clearChanges();
}

void KeywordManager::restore()
{
    const UndoStateFragment fragment = capturedFragment();
    const auto* state = static_cast<const KeywordsUndoStateFragmentData*>(fragment.get());
    qDebug().noquote() << QStringLiteral("======= Added ") + QString(77, QLatin1Char('='));
    qDebug().noquote() << pathTexts(state->added);
    qDebug().noquote() << QStringLiteral("======= Deleted ") + QString(77, QLatin1Char('='));
    qDebug().noquote() << pathTexts(state->deleted);
    qDebug().noquote() << QString(93, QLatin1Char('-'));
    qDebug().noquote() << QString(93, QLatin1Char('='));

    insertIntoDefaultSet(state->added);
    if (!state->addedEdits.isEmpty() && pool_->fileVirtualPaths(state->addedEdits).isNull())
        logMessage(QStringLiteral("KeywordManager - [Warning]: the images of %1 restored keywords could not be given "
                                  "them back.")
                       .arg(state->addedEdits.size()));
    requestKeywordDeletes(state->deleted);
    requestKeywordMoves(state->moves);
    Registry::restorePresets(keywordScheme, state->sets);

    auto cleared = fragment->clone();
    cleared->clearChanges();
    capturedFragment() = cleared;
    auto next = fragment->clone();
    next->clearChanges();
    currentFragment() = next;
}

// ---- tagging --------------------------------------------------------------------------

QModelIndexList KeywordManager::selectedIndexes() const
{
    return itemModel_ ? itemModel_->selectionModel()->selectedIndexes() : QModelIndexList();
}

void KeywordManager::addKeywordToSelectedImages(const VirtualPath& keyword)
{
    addKeywordsToSelectedImages(VirtualPathSet{keyword});
}

void KeywordManager::addKeywordsToSelectedImages(const VirtualPathSet& keywords)
{
    addKeywordsToImages(keywords, selectedIndexes());
}

void KeywordManager::addKeywordsToImage(const VirtualPathSet& keywords, const QModelIndex& modelIndex)
{
    addKeywordsToImages(keywords, QModelIndexList{modelIndex});
}

void KeywordManager::addKeywordToImages(const VirtualPath& keyword, const QModelIndexList& modelIndexes)
{
    addKeywordsToImages(VirtualPathSet{keyword}, modelIndexes);
}

void KeywordManager::addKeywordToImage(const VirtualPath& keyword, const QModelIndex& modelIndex)
{
    addKeywordsToImages(VirtualPathSet{keyword}, QModelIndexList{modelIndex});
}

void KeywordManager::addKeywordSetToSelectedImages(const QString& setName)
{
    if (!keywordSetExists(setName))
        return;
    const VirtualPathList keywords = Registry::virtualPaths(keywordScheme, setName);
    addKeywordsToSelectedImages(VirtualPathSet(keywords.begin(), keywords.end()));
}

void KeywordManager::addKeywordsToImages(const VirtualPathSet& keywords, const QModelIndexList& modelIndexes)
{
    if (keywords.isEmpty())
        return;
    // A keyword not in the catalogue yet was typed: its levels must be names that read back.
    VirtualPathSet accepted;
    for (const VirtualPath& keyword : keywords) {
        const auto source = keywordExists(keyword) ? VirtualPath::NameSource::Stored : VirtualPath::NameSource::Typed;
        if (KeywordSetsFile::isAcceptable(keyword, source))
            accepted.insert(keyword);
        else
            logMessage(QStringLiteral("KeywordManager - [Warning]: refused the keyword %1.").arg(keyword.toString()));
    }
    if (accepted.isEmpty())
        return;
    QModelIndexList changed;
    QVariantList values;
    for (const QModelIndex& index : modelIndexes) {
        const KeywordPaths held = index.data(CollectionsGridModel::KeywordsRole).value<KeywordPaths>();
        KeywordPaths united = held;
        for (const VirtualPath& keyword : qAsConst(accepted))
            united.insert(keyword);
        if (united.size() > held.size()) {
            changed << index;
            values << QVariant::fromValue(united);
        }
    }
    if (!changed.isEmpty() && itemModel_) {
        Analytics::instance()->trackEvent(QStringLiteral("Keywords"), QStringLiteral("Images Added"));
        if (!itemModel_->setItemsData(changed, values, CollectionsGridModel::KeywordsRole))
            logMessage(QStringLiteral("KeywordManager - [Warning]: the keywords of %1 images could not be written.")
                           .arg(changed.size()));
    }
    addRecents(accepted);
}

void KeywordManager::removeKeywordFromSelectedImages(const VirtualPath& keyword)
{
    removeKeywordsFromSelectedImages(VirtualPathSet{keyword});
}

void KeywordManager::removeKeywordsFromSelectedImages(const VirtualPathSet& keywords)
{
    removeKeywordsFromImages(keywords, selectedIndexes());
}

void KeywordManager::removeKeywordFromImages(const VirtualPath& keyword, const QModelIndexList& modelIndexes)
{
    removeKeywordsFromImages(VirtualPathSet{keyword}, modelIndexes);
}

void KeywordManager::removeKeywordFromImage(const VirtualPath& keyword, const QModelIndex& modelIndex)
{
    removeKeywordsFromImages(VirtualPathSet{keyword}, QModelIndexList{modelIndex});
}

void KeywordManager::removeKeywordsFromImages(const VirtualPathSet& keywords, const QModelIndexList& modelIndexes)
{
    if (keywords.isEmpty() || modelIndexes.isEmpty())
        return;
    QModelIndexList changed;
    QVariantList values;
    for (const QModelIndex& index : modelIndexes) {
        const KeywordPaths held = index.data(CollectionsGridModel::KeywordsRole).value<KeywordPaths>();
        KeywordPaths kept;
        for (const VirtualPath& p : held.paths()) {
            if (!keywords.contains(p))
                kept.insert(p);
        }
        if (kept.size() < held.size()) {
            changed << index;
            values << QVariant::fromValue(kept);
        }
    }
    if (changed.isEmpty() || !itemModel_)
        return;
    Analytics::instance()->trackEvent(QStringLiteral("Keywords"), QStringLiteral("Images Removed"));
    if (!itemModel_->setItemsData(changed, values, CollectionsGridModel::KeywordsRole))
        logMessage(QStringLiteral("KeywordManager - [Warning]: the keywords of %1 images could not be written.")
                       .arg(changed.size()));
}

// ---- autocomplete ---------------------------------------------------------------------

QString KeywordManager::autocompleteText(const VirtualPath& keyword)
{
    return keyword.fragments().join(QStringLiteral(" > "));
}

void KeywordManager::queueAutocompleteAdd(const VirtualPath& keyword)
{
    pendingAutocomplete_.insert(autocompleteText(keyword));
    if (!autocompleteTimer_->isActive())
        autocompleteTimer_->start();
}

void KeywordManager::queueAutocompleteRemove(const VirtualPath& keyword)
{
    const QString text = autocompleteText(keyword);
    if (!pendingAutocomplete_.remove(text))
        autocompleteModel_->removeItem(text);
}

void KeywordManager::queueAutocompleteMove(const VirtualPath& from, const VirtualPath& to)
{
    // The registry reports the top of a moved subtree only; the keywords below it move too.
    const QString fromText = autocompleteText(from);
    const QString toText = autocompleteText(to);
    const QString below = fromText + QStringLiteral(" > ");
    QStringList moved;
    for (int row = 0; row < autocompleteModel_->rowCount(); ++row) {
        const QString text = autocompleteModel_->itemAt(row);
        if (text.startsWith(below))
            moved << text;
    }
    for (const QString& text : qAsConst(pendingAutocomplete_)) {
        if (text.startsWith(below))
            moved << text;
    }
    queueAutocompleteRemove(from);
    queueAutocompleteAdd(to);
    for (const QString& text : qAsConst(moved)) {
        if (!pendingAutocomplete_.remove(text))
            autocompleteModel_->removeItem(text);
        pendingAutocomplete_.insert(toText + text.mid(fromText.size()));
    }
}

void KeywordManager::queueAutocompleteCommit()
{
    autocompleteModel_->addItems(pendingAutocomplete_);
    pendingAutocomplete_.clear();
}

void KeywordManager::setupAutocomplete(QLineEdit* edit)
{
    auto* completer = new QCompleter(autocompleteModel_, edit);
    completer->setModelSorting(QCompleter::CaseInsensitivelySortedModel);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    auto* popup = new QListView;
    popup->setEditTriggers(QAbstractItemView::NoEditTriggers);
    popup->setSelectionBehavior(QAbstractItemView::SelectRows);
    popup->setSelectionMode(QAbstractItemView::SingleSelection);
    popup->setObjectName(QStringLiteral("keywordAutocompletePopup"));
    popup->setLayoutMode(QListView::Batched);
    completer->setPopup(popup);
    edit->setCompleter(completer);
    // Emptied on the next turn, after this turn's handlers have seen the chosen text.
    connect(completer, QOverload<const QString&>::of(&QCompleter::activated), this,
            [edit]() { QTimer::singleShot(0, edit, [edit]() { edit->setText(QString()); }); });
}

// ---- export and import ----------------------------------------------------------------

QByteArray KeywordManager::keywordsToJson(const QString& name, const VirtualPathList& keywords)
{
    return KeywordSetsFile::keywordsToJson(name, keywords);
}

QByteArray KeywordManager::keywordsToText(const QString& name, const VirtualPathList& keywords)
{
    return KeywordSetsFile::keywordsToText(name, keywords);
}

QByteArray KeywordManager::exportAllKeywords(bool asText) const
{
    const QString name = tr("Exported All");
    const VirtualPathList keywords = allKeywords();
    return asText ? keywordsToText(name, keywords) : keywordsToJson(name, keywords);
}

QByteArray KeywordManager::exportRecentKeywords(bool asText) const
{
    const QString name = tr("Exported Recent");
    return asText ? keywordsToText(name, recents_) : keywordsToJson(name, recents_);
}

QByteArray KeywordManager::exportKeywordSet(const QString& name, bool asText) const
{
    // The empty id is every keyword, not a set.
    const VirtualPathList keywords = name.isEmpty() ? VirtualPathList() : Registry::virtualPaths(keywordScheme, name);
    return asText ? keywordsToText(name, keywords) : keywordsToJson(name, keywords);
}

QString KeywordManager::importKeywordSet(const QByteArray& json)
{
    KeywordSetsFile::Set set;
    int skipped = 0;
    if (!KeywordSetsFile::decodeSet(json, &set, &skipped))
        return QString();
    if (findOrCreateKeywordSet(set.name).scheme() != keywordScheme)
        return QString();
    if (skipped > 0)
        logMessage(
            QStringLiteral("KeywordManager::importKeywordSet - [Warning]: %1 unusable keywords skipped.").arg(skipped));
    if (!set.keywords.isEmpty())
        Registry::addVirtualPaths(set.keywords, set.name);
    return set.name;
}

bool KeywordManager::importKeywordSetText(const QString& name, const QStringList& lines)
{
    qint64 size = 0;
    for (const QString& line : lines)
        size += line.size() + 1;
    if (size > KeywordSetsFile::maxSize) {
        logMessage(QStringLiteral("KeywordManager::importKeywordSetText - [Warning]: %1 characters are over the "
                                  "limit; nothing imported.")
                       .arg(size));
        return false;
    }
    if (findOrCreateKeywordSet(name).scheme() != keywordScheme)
        return false;
    int skipped = 0;
    const VirtualPathList keywords = KeywordSetsFile::decodeText(lines, &skipped);
    if (skipped > 0)
        logMessage(QStringLiteral("KeywordManager::importKeywordSetText - [Warning]: %1 blank or unusable lines "
                                  "skipped.")
                       .arg(skipped));
    if (!keywords.isEmpty())
        Registry::addVirtualPaths(keywords, name);
    return true;
}
