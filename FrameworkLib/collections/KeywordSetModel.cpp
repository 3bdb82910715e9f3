#include "FrameworkLib/collections/KeywordSetModel.h"

#include <algorithm>

#include <QTimer>

// ---- nodes ------------------------------------------------------------------------------

KeywordSetNode::KeywordSetNode(int kind, const QString& text) : kind_(kind), text_(text) {}

KeywordSetNode::~KeywordSetNode()
{
    deleteChildren();
}

void KeywordSetNode::setPath(const VirtualPath& path)
{
    path_ = path;
    if (!path.fragments().isEmpty())
        text_ = path.fragments().last();
}

KeywordSetNode* KeywordSetNode::child(int row) const
{
    return row >= 0 && row < children_.size() ? children_.at(row) : nullptr;
}

int KeywordSetNode::rowOf(const KeywordSetNode* child) const
{
    return children_.indexOf(const_cast<KeywordSetNode*>(child));
}

int KeywordSetNode::rowOfText(const QString& text) const
{
    for (int row = 0; row < children_.size(); ++row) {
        if (children_.at(row)->text_ == text)
            return row;
    }
    return -1;
}

void KeywordSetNode::appendChild(KeywordSetNode* child)
{
    insertChild(children_.size(), child);
}

void KeywordSetNode::insertChild(int row, KeywordSetNode* child)
{
    child->parent_ = this;
    children_.insert(row, child);
}

KeywordSetNode* KeywordSetNode::takeChild(int row)
{
    if (row < 0 || row >= children_.size())
        return nullptr;
    KeywordSetNode* child = children_.takeAt(row);
    child->parent_ = nullptr;
    return child;
}

void KeywordSetNode::deleteChildren()
{
    const QList<KeywordSetNode*> children = children_;
    children_.clear();
    qDeleteAll(children);
}

// ---- model ------------------------------------------------------------------------------

KeywordSetModel::KeywordSetModel(QObject* parent)
    : QAbstractItemModel(parent), root_(new KeywordSetNode(KeywordSetNode::RootNode)),
      recents_(new KeywordSetNode(KeywordSetNode::RecentsNode, KeywordSetNode::tr("Recent"))),
      allKeywords_(new KeywordSetNode(KeywordSetNode::AllKeywordsNode, KeywordSetNode::tr("All")))
{
    root_->appendChild(recents_);
    root_->appendChild(allKeywords_);
}

KeywordSetModel::~KeywordSetModel()
{
    delete root_;
}

KeywordSetNode* KeywordSetModel::nodeAt(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<KeywordSetNode*>(index.internalPointer()) : root_;
}

QModelIndex KeywordSetModel::indexOf(KeywordSetNode* node) const
{
    if (!node || node == root_ || !node->parentNode())
        return QModelIndex();
    return createIndex(node->parentNode()->rowOf(node), 0, node);
}

QModelIndex KeywordSetModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    KeywordSetNode* child = nodeAt(parent)->child(row);
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex KeywordSetModel::parent(const QModelIndex& index) const
{
    if (!index.isValid())
        return QModelIndex();
    return indexOf(nodeAt(index)->parentNode());
}

int KeywordSetModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return 0;
    return nodeAt(parent)->childCount();
}

int KeywordSetModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant KeywordSetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const KeywordSetNode* node = nodeAt(index);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return node->text();
    case KindRole: return node->kind();
    case PathRole:
        if (!node->path().isEmpty())
            return QVariant::fromValue(node->path());
        return QVariant::fromValue(VirtualPath::fromDisplayString(node->text(), VirtualPath::KeywordScheme));
    case MarkedRole: return node->isMarked();
    default: return QVariant();
    }
}

bool KeywordSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid())
        return false;
    if (role == MarkedRole) {
        // View state under a drag: nothing to redraw from the model's side.
        nodeAt(index)->setMarked(value.toBool());
        return true;
    }
    return QAbstractItemModel::setData(index, value, role);
}

Qt::ItemFlags KeywordSetModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (nodeAt(index)->kind() == KeywordSetNode::KeywordLevelNode)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

KeywordSetNode* KeywordSetModel::keywordSetNode(const QString& name) const
{
    for (int row = 0; row < root_->childCount(); ++row) {
        KeywordSetNode* node = root_->child(row);
        if (node->kind() == KeywordSetNode::KeywordSetKind && node->text() == name)
            return node;
    }
    return nullptr;
}

KeywordSetNode* KeywordSetModel::addKeywordSet(const QString& name)
{
    if (KeywordSetNode* existing = keywordSetNode(name))
        return existing;
    const int row = root_->childCount();
    beginInsertRows(QModelIndex(), row, row);
    auto* node = new KeywordSetNode(KeywordSetNode::KeywordSetKind, name);
    root_->appendChild(node);
    endInsertRows();
    return node;
}

void KeywordSetModel::removeKeywordSet(const QString& name)
{
    KeywordSetNode* node = keywordSetNode(name);
    if (!node)
        return;
    const int row = root_->rowOf(node);
    beginRemoveRows(QModelIndex(), row, row);
    delete root_->takeChild(row);
    endRemoveRows();
}

void KeywordSetModel::renameKeywordSet(const QString& oldName, const QString& newName)
{
    KeywordSetNode* node = keywordSetNode(oldName);
    if (!node)
        return;
    node->setText(newName);
    const QModelIndex index = indexOf(node);
    emit dataChanged(index, index, {Qt::DisplayRole});
}

QModelIndex KeywordSetModel::keywordSetIndex(const QString& name) const
{
    return indexOf(keywordSetNode(name));
}

void KeywordSetModel::insertKeyword(const VirtualPath& path, const QString& setName)
{
    insertPath(addKeywordSet(setName), path);
}

void KeywordSetModel::removeKeyword(const VirtualPath& path, const QString& setName)
{
    if (KeywordSetNode* node = keywordSetNode(setName))
        removePath(node, path);
}

QStringList KeywordSetModel::keywordSetNames() const
{
    QStringList names;
    for (int row = 0; row < root_->childCount(); ++row) {
        const KeywordSetNode* node = root_->child(row);
        if (node->kind() == KeywordSetNode::KeywordSetKind)
            names << node->text();
    }
    return names;
}

QModelIndex KeywordSetModel::recentsIndex() const
{
    return indexOf(recents_);
}

QModelIndex KeywordSetModel::allKeywordsIndex() const
{
    return indexOf(allKeywords_);
}

void KeywordSetModel::insertPath(KeywordSetNode* node, const VirtualPath& path)
{
    if (path.fragments().isEmpty())
        return;
    VirtualPath prefix(VirtualPath::KeywordScheme, VirtualPath::Fragments());
    KeywordSetNode* current = node;
    for (const QString& level : path.fragments()) {
        prefix = prefix.appended(level);
        const int row = current->rowOfText(level);
        if (row >= 0) {
            current = current->child(row);
            continue;
        }
        const int newRow = current->childCount();
        beginInsertRows(indexOf(current), newRow, newRow);
        auto* child = new KeywordSetNode(KeywordSetNode::KeywordLevelNode);
        child->setPath(prefix);
        current->appendChild(child);
        endInsertRows();
        current = child;
    }
    current->setKeyword(true);
}

KeywordSetNode* KeywordSetModel::findNode(KeywordSetNode* node, const VirtualPath& path) const
{
    if (path.fragments().isEmpty())
        return nullptr;
    KeywordSetNode* current = node;
    for (const QString& level : path.fragments()) {
        current = current->child(current->rowOfText(level));
        if (!current)
            return nullptr;
    }
    return current;
}

void KeywordSetModel::removePath(KeywordSetNode* node, const VirtualPath& path)
{
    KeywordSetNode* found = findNode(node, path);
    if (!found)
        return;
    found->setKeyword(false);
    while (found->kind() == KeywordSetNode::KeywordLevelNode && !found->isKeyword() && found->childCount() == 0) {
        KeywordSetNode* parent = found->parentNode();
        const int row = parent->rowOf(found);
        beginRemoveRows(indexOf(parent), row, row);
        delete parent->takeChild(row);
        endRemoveRows();
        found = parent;
    }
}

void KeywordSetModel::collectKeywords(const KeywordSetNode* node, VirtualPathList* out)
{
    if (node->isKeyword())
        out->append(node->path());
    for (int row = 0; row < node->childCount(); ++row)
        collectKeywords(node->child(row), out);
}

void KeywordSetModel::movePath(KeywordSetNode* node, const VirtualPath& from, const VirtualPath& to)
{
    KeywordSetNode* found = findNode(node, from);
    if (!found)
        return;
    found->setKeyword(true);
    VirtualPathList paths;
    collectKeywords(found, &paths);
    for (const VirtualPath& p : qAsConst(paths)) {
        removePath(node, p);
        insertPath(node, p.reparented(from, to));
    }
}

void KeywordSetModel::setRecents(VirtualPathList recents)
{
    for (const VirtualPath& p : qAsConst(recentList_)) {
        if (!recents.contains(p))
            removePath(recents_, p);
    }
    for (const VirtualPath& p : qAsConst(recents)) {
        if (!recentList_.contains(p))
            insertPath(recents_, p);
    }
    recentList_ = recents;
}

void KeywordSetModel::setAllKeywords(VirtualPathList allKeywords)
{
    if (allKeywords_->childCount() > 0) {
        beginRemoveRows(indexOf(allKeywords_), 0, allKeywords_->childCount() - 1);
        allKeywords_->deleteChildren();
        endRemoveRows();
    }
    for (const VirtualPath& p : qAsConst(allKeywords))
        insertPath(allKeywords_, p);
}

void KeywordSetModel::keywordAdded(VirtualPath keyword)
{
    insertPath(allKeywords_, keyword);
}

void KeywordSetModel::keywordRemoved(VirtualPath keyword)
{
    removePath(allKeywords_, keyword);
}

void KeywordSetModel::keywordMoved(VirtualPath from, VirtualPath to)
{
    movePath(allKeywords_, from, to);
}

void KeywordSetModel::keywordRenamed(VirtualPath from, VirtualPath to, QString setName)
{
    if (KeywordSetNode* set = keywordSetNode(setName))
        movePath(set, from, to);
}

// ---- proxy ------------------------------------------------------------------------------

KeywordSetProxyModel::KeywordSetProxyModel(KeywordSetModel* model) : QSortFilterProxyModel(model), model_(model)
{
    setSourceModel(model);
    setSortCaseSensitivity(Qt::CaseInsensitive);
    setFilterCaseSensitivity(Qt::CaseInsensitive);
    sort(0, Qt::AscendingOrder);
    // Marked before the proxy's own handlers ask about the new or changed rows.
    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, &KeywordSetProxyModel::treeChanged);
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &KeywordSetProxyModel::treeChanged);
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &KeywordSetProxyModel::treeChanged);
    connect(model, &QAbstractItemModel::dataChanged, this, &KeywordSetProxyModel::treeChanged);
}

void KeywordSetProxyModel::treeChanged()
{
    decided_ = false;
    visible_.clear();
    if (filter_.isEmpty())
        return;
    // A change deep in the tree can show or hide rows above it; the filter is applied again
    // once per burst of changes.
    QTimer::singleShot(0, this, [this]() {
        if (!decided_)
            invalidateFilter();
    });
}

void KeywordSetProxyModel::setFilter(const QString& text)
{
    if (text == filter_)
        return;
    filter_ = text;
    decided_ = false;
    visible_.clear();
    setFilterFixedString(text);
    emit filterChanged(text);
}

QStringList KeywordSetProxyModel::keywordSetNames() const
{
    QStringList names = model_->keywordSetNames();
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
    return names;
}

QModelIndex KeywordSetProxyModel::recentsIndex() const
{
    return mapFromSource(model_->recentsIndex());
}

QModelIndex KeywordSetProxyModel::allKeywordsIndex() const
{
    return mapFromSource(model_->allKeywordsIndex());
}

QModelIndex KeywordSetProxyModel::keywordSetIndex(const QString& name) const
{
    return mapFromSource(model_->keywordSetIndex(name));
}

bool KeywordSetProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const int l = left.data(KeywordSetModel::KindRole).toInt();
    const int r = right.data(KeywordSetModel::KindRole).toInt();
    if (l == KeywordSetNode::RecentsNode)
        return true;
    if (r == KeywordSetNode::RecentsNode)
        return false;
    if (l == KeywordSetNode::AllKeywordsNode)
        return true;
    if (r == KeywordSetNode::AllKeywordsNode)
        return false;
    return QSortFilterProxyModel::lessThan(left, right);
}

bool KeywordSetProxyModel::decide(const KeywordSetNode* node, bool aboveMatched) const
{
    const bool matched = node->text().contains(filter_, Qt::CaseInsensitive);
    const bool passDown = aboveMatched
        || (matched
            && (node->kind() == KeywordSetNode::KeywordSetKind || node->kind() == KeywordSetNode::KeywordLevelNode));
    bool childShown = false;
    for (int row = 0; row < node->childCount(); ++row)
        childShown = decide(node->child(row), passDown) || childShown;
    const bool shown = matched || aboveMatched || childShown;
    visible_.insert(node, shown);
    return shown;
}

bool KeywordSetProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (filter_.isEmpty())
        return true;
    const KeywordSetNode* node = model_->nodeAt(sourceParent)->child(sourceRow);
    if (!node)
        return false;
    if (!decided_ || !visible_.contains(node)) {
        visible_.clear();
        ++walks_;
        const KeywordSetNode* root = model_->nodeAt(QModelIndex());
        for (int row = 0; row < root->childCount(); ++row)
            decide(root->child(row), false);
        decided_ = true;
    }
    return visible_.value(node, false);
}
