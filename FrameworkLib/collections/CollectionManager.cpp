#include "FrameworkLib/collections/CollectionManager.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCompleter>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "FrameworkLib/collections/Analytics.h"
#include "FrameworkLib/collections/CollectionsFile.h"
#include "FrameworkLib/collections/CollectionsGridModel.h"
#include "FrameworkLib/collections/ShortcutManager.h"
#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/mediaitems/MediaItemsQuery.h"
#include "FrameworkLib/settings/SharedSettings.h"
#include "FrameworkLib/virtualpaths/SortedListItemModel.h"
#include "FrameworkLib/virtualpaths/VirtualPathsPoolPrivate.h"

namespace {

using Registry = VirtualPathsPoolPrivate;

const QString quickCollectionKey = QStringLiteral("QuickCollection");
const QString actionId = QStringLiteral("addToQuickCollection");

bool isSmart(const VirtualPath& path)
{
    return path.isValid() && path.isQuery();
}

// The path and its ancestors, outermost first.
VirtualPathList withAncestors(const VirtualPath& path)
{
    VirtualPathList out;
    for (VirtualPath p = path; !p.isEmpty(); p = p.parent())
        out.prepend(p);
    return out;
}

bool sameCollection(const VirtualPath& a, const VirtualPath& b)
{
    return a.schemeType() == b.schemeType() && VirtualPathsPreset::identity(a) == VirtualPathsPreset::identity(b);
}

// The path itself or one below it; empty paths match only each other.
bool isAtOrBelow(const VirtualPath& path, const VirtualPath& top)
{
    if (path.isEmpty() || top.isEmpty())
        return path.isEmpty() && top.isEmpty();
    return path == top || path.isDescendantOf(top);
}

QString lastFragment(const VirtualPath& path)
{
    return path.fragments().isEmpty() ? QString() : path.fragments().last();
}

} // namespace

CollectionManager::CollectionManager(const QString& dataFolder, CollectionsGridModel* gridModel)
    : QObject(gridModel), Undoable(std::make_shared<CollectionsUndoStateFragmentData>()), dataFolder_(dataFolder),
      gridModel_(gridModel), pool_(new CollectionsPool(this)), completionModel_(new SortedListItemModel(this)),
      saveTimer_(new QTimer(this))
{
    qRegisterMetaType<VirtualPath>("VirtualPath");
    setObjectName(QStringLiteral("CollectionManager"));
    confirm_ = [this](int count) { return confirmRemoval(count); };
    saveTimer_->setInterval(saveDelay);
    saveTimer_->setSingleShot(true);
    loadCollections();
    connect(saveTimer_, &QTimer::timeout, this, &CollectionManager::saveCollections);
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &CollectionManager::flush);

    defaultQuickCollection_ = VirtualPath(VirtualPath::CollectionScheme, tr("Quick Collection"));
    lastCopyFromCardCollection_ = VirtualPath(VirtualPath::CollectionScheme, tr("Last Copy From Card"));

    connect(pool_, &CollectionsPool::collectionsAdded, this, &CollectionManager::onCollectionsAdded);
    connect(pool_, &CollectionsPool::collectionDeleted, this, &CollectionManager::onCollectionDeleted);
    connect(pool_, &CollectionsPool::collectionDeletedFromEdits, this,
            &CollectionManager::onCollectionDeletedFromEdits);
    connect(pool_, &CollectionsPool::collectionMoved, this, &CollectionManager::onCollectionMoved);

    QStringList names;
    for (const VirtualPath& path : collections()) {
        if (path != lastCopyFromCardCollection_)
            names << path.displayString();
    }
    completionModel_->setList(names);
    connect(this, &CollectionManager::collectionAdded, this, [this](const VirtualPath& path) {
        if (path != lastCopyFromCardCollection_)
            completionModel_->addItem(path.displayString(), QString());
    });
    connect(this, &CollectionManager::collectionRemoved, this,
            [this](const VirtualPath& path) { completionModel_->removeItem(path.displayString()); });
    connect(this, &CollectionManager::collectionMoved, this, [this](const VirtualPath& from, const VirtualPath& to) {
        completionModel_->removeItem(from.displayString());
        if (to != lastCopyFromCardCollection_)
            completionModel_->addItem(to.displayString(), QString());
    });

    ShortcutManager* shortcuts = ShortcutManager::instance();
    action_ = shortcuts->registerAction(actionId, tr("Add to Quick Collection"), QKeySequence(Qt::Key_L), nullptr);
    shortcuts->setCategory(actionId, {tr("Organizing"), tr("Files, Folders, and Collections")});
    connect(action_, &QAction::triggered, this, [this]() { toggleCollectionOnSelectedImages(quickCollection_); });
    action_->setEnabled(gridModel_ && gridModel_->selectedCount() > 0);
    if (gridModel_)
        connect(gridModel_, &CollectionsGridModel::countChanged, this, &CollectionManager::onCountChanged);

    loadQuickCollection();
    fillUndoState(current());
}

CollectionManager::~CollectionManager()
{
    saveQuickCollection();
    flush();
}

QString CollectionManager::filePath() const
{
    return QDir(dataFolder_).absoluteFilePath(objectName() + QStringLiteral(".json"));
}

QList<VirtualPath> CollectionManager::collections() const
{
    return Registry::virtualPaths(VirtualPath::CollectionScheme, VirtualPathsPresetId());
}

bool CollectionManager::containsCollection(const VirtualPath& path) const
{
    if (isSmart(path))
        return smartCollections_.contains(path);
    return Registry::contains(path);
}

bool CollectionManager::isAcceptable(const VirtualPath& path)
{
    if (!path.isValid() || path.schemeType() != VirtualPath::CollectionScheme || path.isEmpty())
        return false;
    for (const QString& level : path.fragments()) {
        if (!VirtualPath::isAcceptableFragment(level))
            return false;
    }
    return true;
}

VirtualPathsPresetId CollectionManager::collectionsPresetId() const
{
    return QCoreApplication::translate("QObject", "Default");
}

VirtualPathsPreset CollectionManager::collectionsPreset() const
{
    const VirtualPathsPresetId id = collectionsPresetId();
    VirtualPathsPreset preset = Registry::preset(VirtualPath::CollectionScheme, id);
    if (preset.scheme() == VirtualPath::UnknownScheme) {
        Registry::insertPreset(VirtualPathsPreset(VirtualPath::CollectionScheme, id));
        preset = Registry::preset(VirtualPath::CollectionScheme, id);
    }
    return preset.scheme() == VirtualPath::UnknownScheme ? VirtualPathsPreset() : preset;
}

void CollectionManager::setupAutocomplete(QLineEdit* lineEdit)
{
    auto* completer = new QCompleter(completionModel_, lineEdit);
    completer->setModelSorting(QCompleter::CaseInsensitivelySortedModel);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    completer->popup()->setObjectName(QStringLiteral("keywordAutocompletePopup"));
    lineEdit->setCompleter(completer);
    connect(completer, QOverload<const QString&>::of(&QCompleter::activated), lineEdit,
            [lineEdit]() { QTimer::singleShot(0, lineEdit, [lineEdit]() { lineEdit->clear(); }); });
}

// ---- collection operations ------------------------------------------------------------

void CollectionManager::addCollection(const VirtualPath& path)
{
    if (!isAcceptable(path)) {
        logMessage(QStringLiteral("CollectionManager::addCollection - [Warning]: refused %1.").arg(path.toString()));
        return;
    }
    auto change = std::make_shared<Change>();
    if (isSmart(path)) {
        if (smartCollections_.contains(path))
            return;
        track(QStringLiteral("New Smart Collection"));
        smartCollections_.insert(path);
        scheduleSave();
        emit collectionAdded(path);
        change->smartAdded << path;
        record(change);
        return;
    }
    const VirtualPathsPreset before = collectionsPreset();
    VirtualPathList wasRegistered;
    for (const VirtualPath& p : withAncestors(path)) {
        if (Registry::contains(p))
            wasRegistered << p;
        else
            change->registered << p;
    }
    if (!registerCollection(path))
        return;
    track(QStringLiteral("New Collection"));
    for (const VirtualPath& p : qAsConst(wasRegistered)) {
        if (!before.contains(p))
            change->listed << p;
    }
    if (change->registered.isEmpty() && change->listed.isEmpty())
        return;
    record(change);
}

bool CollectionManager::registerCollection(const VirtualPath& path)
{
    const VirtualPathsPreset preset = collectionsPreset();
    if (preset.scheme() == VirtualPath::UnknownScheme)
        return false;
    if (!preset.presetId().isEmpty())
        Registry::addVirtualPath(path, preset.presetId(), QUuid());
    return true;
}

void CollectionManager::dropSmartBelow(const VirtualPath& path, Change* change)
{
    bool dropped = false;
    const VirtualPathSet smart = smartCollections_;
    for (const VirtualPath& s : smart) {
        if (!s.isDescendantOf(path))
            continue;
        smartCollections_.remove(s);
        if (change)
            change->smartRemoved << s;
        dropped = true;
        emit collectionRemoved(s);
    }
    if (dropped)
        scheduleSave();
}

void CollectionManager::requestCollectionDelete(const VirtualPath& path, QUuid* requestId)
{
    dropSmartBelow(path, nullptr);
    const QUuid id = pool_->deleteVirtualPath(path);
    if (requestId)
        *requestId = id;
}

void CollectionManager::deleteCollection(const VirtualPath& path)
{
    auto change = std::make_shared<Change>();
    if (isSmart(path)) {
        track(QStringLiteral("Delete Smart Collection"));
        if (!smartCollections_.remove(path))
            return;
        scheduleSave();
        emit collectionRemoved(path);
        change->smartRemoved << path;
        record(change);
        return;
    }
    change->deleted = path;
    for (const VirtualPath& p : collectionsPreset().paths()) {
        if (sameCollection(p, path) || p.isDescendantOf(path))
            change->deletedList << p;
    }
    dropSmartBelow(path, change.get());
    const QUuid id = pool_->deleteVirtualPath(path);
    track(QStringLiteral("Delete Collection"));
    recordRequest(id, change);
}

void CollectionManager::moveCollection(const VirtualPath& from, const VirtualPath& to)
{
    if (!isAcceptable(to)) {
        logMessage(QStringLiteral("CollectionManager::moveCollection - [Warning]: refused %1.").arg(to.toString()));
        return;
    }
    if (isSmart(from)) {
        copyCollection(from, to);
        scheduleSave();
        deleteCollection(from);
        return;
    }
    track(QStringLiteral("Move/Rename Collection"));
    auto change = std::make_shared<Change>();
    change->moved << VirtualPathPair(from, to);
    recordRequest(pool_->moveVirtualPath(from, to), change);
}

void CollectionManager::copyCollection(const VirtualPath& from, const VirtualPath& to)
{
    if (!isAcceptable(to)) {
        logMessage(QStringLiteral("CollectionManager::copyCollection - [Warning]: refused %1.").arg(to.toString()));
        return;
    }
    auto change = std::make_shared<Change>();
    if (isSmart(from)) {
        track(QStringLiteral("Copy Smart Collection"));
        const VirtualPath copy(VirtualPath::CollectionScheme, to.fragments(), from.data());
        if (smartCollections_.contains(copy))
            return;
        smartCollections_.insert(copy);
        scheduleSave();
        emit collectionAdded(copy);
        change->smartAdded << copy;
        record(change);
        return;
    }
    track(QStringLiteral("Copy Collection"));
    change->copied << VirtualPathPair(from, to);
    // Only a target the copy made is taken away again by undo.
    if (!Registry::contains(to))
        change->registered << to;
    recordRequest(pool_->copyVirtualPath(from, to), change);
}

void CollectionManager::setQuickCollection(const VirtualPath& path)
{
    if (path.schemeType() != VirtualPath::CollectionScheme || path == quickCollection_)
        return;
    quickCollection_ = path;
    track(QStringLiteral("Set Quick Collection"));
    emit quickCollectionChanged(quickCollection_);
}

bool CollectionManager::createKeywordCollection(const VirtualPath& keyword, VirtualPath* collection)
{
    if (keyword.schemeType() != VirtualPath::KeywordScheme || keyword.isEmpty())
        return false;
    for (const QString& level : keyword.fragments()) {
        if (!VirtualPath::isAcceptableFragment(level, VirtualPath::NameSource::Stored))
            return false;
    }
    const QString name = keyword.fragments().join(QStringLiteral(" > "));
    const QString folder = tr("Keyword Collections");
    if (!VirtualPath::isAcceptableFragment(name) || !VirtualPath::isAcceptableFragment(folder))
        return false;
    MediaItemsQuery::Terms terms;
    terms << MediaItemsQuery::Term(
        qint64(MediaItemPropertyID::MPR_VirtualPaths),
        SearchValue(std::make_unique<SVDVirtualPaths>(VirtualPaths(VirtualPathList{keyword}), SetMatchMode::All)));
    const MediaItemsQuery query(terms, MediaItemsQuery::AllTerms, name);
    VirtualPath queryPath;
    if (!query.writeToVirtualPath(&queryPath))
        return false;
    const VirtualPath path(VirtualPath::CollectionScheme, {folder, name}, queryPath.data());
    if (!smartCollections_.contains(path))
        addCollection(path);
    if (collection)
        *collection = path;
    return true;
}

void CollectionManager::onKeywordMoved(const VirtualPath& from, const VirtualPath& to)
{
    const VirtualPathSet smart = smartCollections_;
    for (const VirtualPath& old : smart) {
        const MediaItemsQuery query = MediaItemsQuery::fromVirtualPath(old);
        if (query.isStrict())
            continue;
        MediaItemsQuery::Terms terms = query.terms();
        bool changed = false;
        for (MediaItemsQuery::Term& term : terms) {
            const auto* value = term.value.as<SVDVirtualPaths>();
            if (term.property != qint64(MediaItemPropertyID::MPR_VirtualPaths) || !value)
                continue;
            VirtualPathList paths = value->pathList;
            bool termChanged = false;
            for (VirtualPath& p : paths) {
                if (p.schemeType() == VirtualPath::KeywordScheme && isAtOrBelow(p, from)) {
                    p = p.reparented(from, to);
                    termChanged = true;
                }
            }
            if (!termChanged)
                continue;
            term.value = SearchValue(std::make_unique<SVDVirtualPaths>(VirtualPaths(paths), value->setMode));
            changed = true;
        }
        if (!changed)
            continue;
        VirtualPath queryPath;
        if (!MediaItemsQuery(terms, query.mode(), query.name()).writeToVirtualPath(&queryPath))
            continue;
        const VirtualPath updated(VirtualPath::CollectionScheme, old.fragments(), queryPath.data());
        smartCollections_.remove(old);
        smartCollections_.insert(updated);
        scheduleSave();
        emit collectionMoved(old, updated);
    }
}

// ---- images ---------------------------------------------------------------------------

QModelIndexList CollectionManager::selectedIndexes() const
{
    return gridModel_ ? gridModel_->selectionModel()->selectedIndexes() : QModelIndexList();
}

bool CollectionManager::addCollectionToSelectedImages(const VirtualPath& collection)
{
    return addCollectionsToSelectedImages(VirtualPathSet{collection});
}

bool CollectionManager::addCollectionsToSelectedImages(const VirtualPathSet& collections)
{
    return addCollectionsToImages(collections, selectedIndexes());
}

bool CollectionManager::addCollectionsToImage(const VirtualPathSet& collections, const QModelIndex& modelIndex)
{
    return addCollectionsToImages(collections, QModelIndexList{modelIndex});
}

bool CollectionManager::addCollectionToImages(const VirtualPath& collection, const QModelIndexList& modelIndexes)
{
    return addCollectionsToImages(VirtualPathSet{collection}, modelIndexes);
}

bool CollectionManager::addCollectionToImage(const VirtualPath& collection, const QModelIndex& modelIndex)
{
    return addCollectionsToImages(VirtualPathSet{collection}, QModelIndexList{modelIndex});
}

bool CollectionManager::addCollectionsToImages(const VirtualPathSet& collections, const QModelIndexList& modelIndexes)
{
    if (collections.isEmpty() || !gridModel_)
        return false;
    QModelIndexList changed;
    QVariantList values;
    for (const QModelIndex& index : modelIndexes) {
        CollectionPaths paths = index.data(CollectionsGridModel::CollectionsRole).value<CollectionPaths>();
        bool grew = false;
        for (const VirtualPath& c : collections)
            grew |= paths.insert(c);
        if (grew) {
            changed << index;
            values << QVariant::fromValue(paths);
        }
    }
    if (changed.isEmpty())
        return false;
    track(QStringLiteral("Images Added"));
    return gridModel_->setItemsData(changed, values, CollectionsGridModel::CollectionsRole);
}

void CollectionManager::removeCollectionFromSelectedImages(const VirtualPath& collection, bool recursive)
{
    removeCollectionsFromSelectedImages(VirtualPathSet{collection}, recursive);
}

void CollectionManager::removeCollectionsFromSelectedImages(const VirtualPathSet& collections, bool recursive)
{
    removeCollectionsFromImages(collections, selectedIndexes(), recursive);
}

void CollectionManager::removeCollectionFromImages(const VirtualPath& collection, const QModelIndexList& modelIndexes,
                                                   bool recursive)
{
    removeCollectionsFromImages(VirtualPathSet{collection}, modelIndexes, recursive);
}

void CollectionManager::removeCollectionFromImage(const VirtualPath& collection, const QModelIndex& modelIndex,
                                                  bool recursive)
{
    removeCollectionsFromImages(VirtualPathSet{collection}, QModelIndexList{modelIndex}, recursive);
}

void CollectionManager::removeCollectionsFromImages(const VirtualPathSet& collections,
                                                    const QModelIndexList& modelIndexes, bool recursive)
{
    if (collections.isEmpty() || modelIndexes.isEmpty() || !gridModel_)
        return;
    if (!confirm_ || !confirm_(modelIndexes.size()))
        return;
    QModelIndexList changed;
    QVariantList values;
    for (const QModelIndex& index : modelIndexes) {
        const CollectionPaths held = index.data(CollectionsGridModel::CollectionsRole).value<CollectionPaths>();
        CollectionPaths kept;
        for (const VirtualPath& p : held.paths()) {
            bool matches = false;
            for (const VirtualPath& c : collections) {
                if (recursive ? isAtOrBelow(p, c) : p == c) {
                    matches = true;
                    break;
                }
            }
            if (!matches)
                kept.insert(p);
        }
        if (kept.size() < held.size()) {
            changed << index;
            values << QVariant::fromValue(kept);
        }
    }
    if (changed.isEmpty())
        return;
    track(QStringLiteral("Images Removed"));
    gridModel_->setItemsData(changed, values, CollectionsGridModel::CollectionsRole);
}

void CollectionManager::toggleCollectionOnSelectedImages(const VirtualPath& collection)
{
    const QModelIndexList selected = selectedIndexes();
    if (selected.isEmpty())
        return;
    for (const QModelIndex& index : selected) {
        if (!index.data(CollectionsGridModel::CollectionsRole).value<CollectionPaths>().contains(collection)) {
            notifyAdded(collection, addCollectionToSelectedImages(collection));
            return;
        }
    }
    QVariantList values;
    for (const QModelIndex& index : selected) {
        const CollectionPaths held = index.data(CollectionsGridModel::CollectionsRole).value<CollectionPaths>();
        CollectionPaths kept;
        for (const VirtualPath& p : held.paths()) {
            if (p != collection)
                kept.insert(p);
        }
        values << QVariant::fromValue(kept);
    }
    track(QStringLiteral("Images Removed"));
    gridModel_->setItemsData(selected, values, CollectionsGridModel::CollectionsRole);
    // The collection toggled, which the action makes the Quick Collection.
    notifyRemoved(collection);
}

bool CollectionManager::confirmRemoval(int imageCount) const
{
    QMessageBox box(QMessageBox::Question, tr("Remove from Collection"),
                    tr("Are you sure you want to remove %1 from this collection?")
                        .arg(imageCount == 1 ? tr("this image") : tr("these %1 images").arg(imageCount)));
    box.addButton(tr("Cancel"), QMessageBox::NoRole);
    QPushButton* remove = box.addButton(tr("Remove from Collection"), QMessageBox::YesRole);
    box.setDefaultButton(remove);
    box.exec();
    return box.clickedButton() == remove;
}

void CollectionManager::onCountChanged(int numSelected)
{
    action_->setEnabled(numSelected > 0);
}

// ---- notices and events ---------------------------------------------------------------

void CollectionManager::track(const QString& action) const
{
    Analytics::instance()->trackEvent(QStringLiteral("Collections"), action);
}

void CollectionManager::notifyAdded(const VirtualPath& collection, bool added)
{
    emit notificationRequested((added ? tr("Added to %1") : tr("Already in %1")).arg(lastFragment(collection)));
}

void CollectionManager::notifyRemoved(const VirtualPath& collection)
{
    emit notificationRequested(tr("Removed from %1").arg(lastFragment(collection)));
}

void CollectionManager::notifyAddedToQuickCollection(bool added)
{
    notifyAdded(quickCollection_, added);
}

void CollectionManager::notifyRemovedFromQuickCollection()
{
    notifyRemoved(quickCollection_);
}

// ---- catalogue reports ----------------------------------------------------------------

void CollectionManager::onCollectionsAdded(QUuid requestId, VirtualPathList collections)
{
    for (const VirtualPath& path : qAsConst(collections))
        emit collectionAdded(path);
    scheduleSave();
    pendingCheck(requestId);
}

void CollectionManager::onCollectionDeletedFromEdits(QUuid requestId, VirtualPath, VirtualPathEditIds edits)
{
    if (pendingRequests_.contains(requestId))
        deletedEdits_.insert(requestId, edits);
    else if (const ChangePtr change = refreshRequests_.take(requestId))
        change->deletedEdits = edits;
}

void CollectionManager::onCollectionDeleted(QUuid requestId, VirtualPath collection)
{
    emit collectionRemoved(collection);
    if (collection == quickCollection_ && quickCollection_ != defaultQuickCollection_)
        setQuickCollectionQuietly(defaultQuickCollection_);
    scheduleSave();
    refreshRequests_.remove(requestId);
    pendingCheck(requestId);
}

void CollectionManager::onCollectionMoved(QUuid requestId, VirtualPath from, VirtualPath to)
{
    emit collectionMoved(from, to);
    if (from == quickCollection_ && quickCollection_ != defaultQuickCollection_)
        setQuickCollectionQuietly(to);
    const VirtualPathSet smart = smartCollections_;
    for (const VirtualPath& s : smart) {
        if (!s.isDescendantOf(from))
            continue;
        smartCollections_.remove(s);
        // Reparenting builds the levels only: the query must come along.
        smartCollections_.insert(
            VirtualPath(VirtualPath::CollectionScheme, s.reparented(from, to).fragments(), s.data()));
    }
    scheduleSave();
    pendingCheck(requestId);
}

void CollectionManager::setQuickCollectionQuietly(const VirtualPath& path)
{
    quickCollection_ = path;
    emit quickCollectionChanged(quickCollection_);
}

// ---- undo -----------------------------------------------------------------------------

CollectionManager::CollectionsUndoStateFragmentData* CollectionManager::current() const
{
    return static_cast<CollectionsUndoStateFragmentData*>(
        const_cast<CollectionManager*>(this)->currentFragment().get());
}

void CollectionManager::fillUndoState(CollectionsUndoStateFragmentData* fragment) const
{
    fragment->changes = changes_;
    fragment->smartCollections = smartCollections_;
    fragment->quickCollection = quickCollection_;
}

void CollectionManager::recordUndoState(bool emitChanged)
{
    if (currentFragment().use_count() > 1)
        currentFragment() = currentFragment()->clone();
    fillUndoState(current());
    if (emitChanged)
        emit undoableChanged();
}

void CollectionManager::record(const ChangePtr& change)
{
    changes_.append(change);
    recordUndoState(true);
}

void CollectionManager::recordRequest(const QUuid& requestId, const ChangePtr& change)
{
    if (!requestId.isNull()) {
        change->quickBefore = quickCollection_;
        pendingRequests_.insert(requestId, change);
        return;
    }
    // Nothing reached the catalogue: only what the manager itself changed is a step.
    logMessage(QStringLiteral("CollectionManager - [Warning]: the catalogue took no collection request."));
    if (!change->smartRemoved.isEmpty() || !change->smartAdded.isEmpty()) {
        auto own = std::make_shared<Change>();
        own->smartRemoved = change->smartRemoved;
        own->smartAdded = change->smartAdded;
        record(own);
    }
}

void CollectionManager::pendingCheck(const QUuid& requestId)
{
    if (requestId.isNull())
        return;
    const ChangePtr change = pendingRequests_.take(requestId);
    if (!change)
        return;
    change->deletedEdits = deletedEdits_.take(requestId);
    change->quickAfter = quickCollection_;
    record(change);
}

void CollectionManager::restore()
{
    const auto* target = static_cast<const CollectionsUndoStateFragmentData*>(capturedFragment().get());
    if (!target)
        return;
    int common = 0;
    while (common < changes_.size() && common < target->changes.size()
           && changes_.at(common) == target->changes.at(common))
        ++common;
    for (int i = changes_.size() - 1; i >= common; --i)
        apply(*changes_.at(i), false);
    for (int i = common; i < target->changes.size(); ++i) {
        const ChangePtr& change = target->changes.at(i);
        apply(*change, true);
        if (!change->deleted.isEmpty()) {
            // The edits this delete takes now are the ones its next undo gives back.
            const QUuid id = pool_->deleteVirtualPath(change->deleted);
            if (!id.isNull())
                refreshRequests_.insert(id, change);
        }
    }
    changes_ = target->changes;
}

void CollectionManager::deleteQuietly(const VirtualPath& path, const ChangePtr& refresh)
{
    const QUuid id = pool_->deleteVirtualPath(path);
    if (id.isNull())
        logMessage(
            QStringLiteral("CollectionManager - [Warning]: the catalogue took no delete of %1.").arg(path.toString()));
    else if (refresh)
        refreshRequests_.insert(id, refresh);
}

void CollectionManager::apply(const Change& change, bool forwards)
{
    const VirtualPathsPresetId listId = collectionsPreset().presetId();
    if (forwards) {
        if (change.copied.isEmpty()) {
            for (const VirtualPath& p : change.registered)
                registerCollection(p);
        }
        for (const VirtualPath& p : change.listed)
            Registry::addVirtualPath(p, listId);
        // A delete is re-done by restore, which keeps its request to refresh the edits.
        for (const VirtualPathPair& m : change.moved)
            pool_->moveVirtualPath(m.first, m.second);
        for (const VirtualPathPair& c : change.copied)
            pool_->copyVirtualPath(c.first, c.second);
        applySmart(change.smartRemoved, change.smartAdded);
        if (change.quickBefore != change.quickAfter && quickCollection_ != change.quickAfter)
            setQuickCollectionQuietly(change.quickAfter);
        return;
    }
    applySmart(change.smartAdded, change.smartRemoved);
    if (!change.copied.isEmpty()) {
        for (const VirtualPath& p : change.registered)
            deleteQuietly(p, nullptr);
    }
    for (int i = change.moved.size() - 1; i >= 0; --i)
        pool_->moveVirtualPath(change.moved.at(i).second, change.moved.at(i).first);
    if (!change.deleted.isEmpty()) {
        Registry::addVirtualPath(change.deleted);
        for (const VirtualPath& p : change.deletedList)
            Registry::addVirtualPath(p, listId);
        if (!change.deletedEdits.isEmpty() && pool_->fileVirtualPaths(change.deletedEdits).isNull())
            logMessage(QStringLiteral("CollectionManager - [Warning]: the images of %1 could not be given it back.")
                           .arg(change.deleted.toString()));
    }
    for (int i = change.listed.size() - 1; i >= 0; --i)
        Registry::removeVirtualPath(change.listed.at(i), listId);
    if (change.copied.isEmpty() && !change.registered.isEmpty())
        deleteQuietly(change.registered.first(), nullptr);
    if (change.quickBefore != change.quickAfter && quickCollection_ != change.quickBefore)
        setQuickCollectionQuietly(change.quickBefore);
}

void CollectionManager::applySmart(const VirtualPathList& remove, const VirtualPathList& add)
{
    VirtualPathList added = add;
    bool changed = false;
    for (const VirtualPath& r : remove) {
        // A keyword move may have rewritten the query since: the collection is its levels.
        VirtualPath present = smartCollections_.contains(r) ? r : VirtualPath();
        for (auto it = smartCollections_.cbegin(); present.isNull() && it != smartCollections_.cend(); ++it) {
            if (sameCollection(*it, r))
                present = *it;
        }
        if (present.isNull())
            continue;
        smartCollections_.remove(present);
        changed = true;
        // The same collection with another query is replaced where it is.
        int replacement = -1;
        for (int i = 0; i < added.size() && replacement < 0; ++i) {
            if (sameCollection(added.at(i), present))
                replacement = i;
        }
        if (replacement >= 0) {
            const VirtualPath next = added.takeAt(replacement);
            smartCollections_.insert(next);
            emit collectionMoved(present, next);
        } else {
            emit collectionRemoved(present);
        }
    }
    for (const VirtualPath& a : qAsConst(added)) {
        if (smartCollections_.contains(a))
            continue;
        smartCollections_.insert(a);
        changed = true;
        emit collectionAdded(a);
    }
    if (changed)
        scheduleSave();
}

// ---- file and settings ----------------------------------------------------------------

void CollectionManager::loadCollections()
{
    const VirtualPathsPreset preset = collectionsPreset();
    if (preset.scheme() == VirtualPath::UnknownScheme)
        return;
    CollectionsFile::Contents contents;
    switch (CollectionsFile::load(filePath(), &contents)) {
    case CollectionsFile::Load::Missing:
    case CollectionsFile::Load::SetAside: saveTimer_->start(); return;
    case CollectionsFile::Load::Unreadable: saveBlocked_ = true; return;
    case CollectionsFile::Load::Loaded: break;
    }
    if (!preset.presetId().isEmpty()) {
        for (const QStringList& levels : qAsConst(contents.collections))
            Registry::addVirtualPath(VirtualPath(VirtualPath::CollectionScheme, levels), preset.presetId(), QUuid());
    }
    for (const VirtualPath& path : qAsConst(contents.smartCollections))
        smartCollections_.insert(path);
}

void CollectionManager::saveCollections()
{
    saveTimer_->stop();
    if (saveBlocked_)
        return;
    const VirtualPathsPreset preset = Registry::preset(VirtualPath::CollectionScheme, collectionsPresetId());
    VirtualPathList smart = smartCollections_.values();
    sortByTextForm(smart);
    CollectionsFile::save(filePath(), CollectionsFile::encode(preset.paths(), smart));
}

void CollectionManager::scheduleSave()
{
    if (!saveTimer_->isActive())
        saveTimer_->start();
}

void CollectionManager::flush()
{
    if (saveTimer_->isActive())
        saveCollections();
}

void CollectionManager::loadQuickCollection()
{
    SharedSettings settings;
    settings.beginGroup(objectName());
    const QStringList levels = settings.value(quickCollectionKey).toStringList();
    quickCollection_ = levels.isEmpty() ? defaultQuickCollection_ : VirtualPath(VirtualPath::CollectionScheme, levels);
}

void CollectionManager::saveQuickCollection()
{
    SharedSettings settings;
    settings.beginGroup(objectName());
    settings.setValue(quickCollectionKey, quickCollection_.fragments());
}
