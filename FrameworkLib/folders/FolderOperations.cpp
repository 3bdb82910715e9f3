// The Folders panel's commands: checks, warnings and the hand-over to the file operations
// or the collection manager.
#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPersistentModelIndex>
#include <QPushButton>
#include <QRegularExpression>

#include "FrameworkLib/collections/Analytics.h"
#include "FrameworkLib/collections/CollectionManager.h"
#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/folders/FileBatchController.h"
#include "FrameworkLib/folders/FolderItemsModel.h"

namespace {

bool isCollectionKind(int kind)
{
    return kind == FolderTreeNode::Collection || kind == FolderTreeNode::SmartCollection;
}

bool isFolderKind(int kind)
{
    return kind == FolderTreeNode::RootFolder || kind == FolderTreeNode::Subfolder;
}

std::shared_ptr<FileBatchController> files()
{
    std::shared_ptr<FileBatchController> c = Service<FileBatchController>::get();
    if (!c)
        logMessage(QStringLiteral("Folders: no file operations available"));
    return c;
}

const char* const kNameTaken = QT_TRANSLATE_NOOP("FolderItemsModel", "A collection with that name already exists");
const char* const kForbidden = QT_TRANSLATE_NOOP("FolderItemsModel", "A collection name cannot contain | or ;");

} // namespace

void FolderItemsModel::warn(const char* title, const char* text) const
{
    const QString t = QCoreApplication::translate("FolderItemsModel", title);
    const QString m = QCoreApplication::translate("FolderItemsModel", text);
    if (warn_)
        warn_(t, m);
    else
        QMessageBox::warning(nullptr, t, m, QMessageBox::Ok, QMessageBox::NoButton);
}

bool FolderItemsModel::isAcceptableFolderName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

bool FolderItemsModel::setData(const QModelIndex& at, const QVariant& value, int role)
{
    const FolderTreeNode* node = nodeFromIndex(at);
    if (role != Qt::EditRole || !node || !(isFolderKind(node->kind()) || isCollectionKind(node->kind())))
        return false;
    const QString name = value.toString();
    if (name.isEmpty() || name == data(at, Qt::EditRole).toString())
        return false;
    return renameItem(at, name);
}

bool FolderItemsModel::renameItem(const QModelIndex& at, const QString& newName)
{
    const FolderTreeNode* node = nodeFromIndex(at);
    if (!node)
        return false;
    if (isCollectionKind(node->kind()) && node->collection()) {
        if (!VirtualPath::isAcceptableFragment(newName)) {
            warn("Invalid Rename Command", kForbidden);
            return false;
        }
        if (node->parent() && node->parent()->childByName(newName, Qt::CaseSensitive)) {
            warn("Invalid Rename Command", kNameTaken);
            return false;
        }
        if (collections_)
            collections_->moveCollection(*node->collection(), node->collection()->parent().appended(newName));
        return true;
    }
    if (!isFolderKind(node->kind()) || !isAcceptableFolderName(newName))
        return false;
    if (std::shared_ptr<FileBatchController> c = files())
        c->renameFolder(node->path(), newName);
    // The tree changes when the rename reports back.
    return false;
}

bool FolderItemsModel::createFolder(const QModelIndex& parent, const QString& name)
{
    const FolderTreeNode* node = nodeFromIndex(parent);
    if (!node || !isAcceptableFolderName(name))
        return false;
    std::shared_ptr<FileBatchController> c = files();
    if (!c || !c->createFolder(node->path(), name))
        return false;
    updateAddedFolder(node->path(name));
    return true;
}

bool FolderItemsModel::createCollection(const QModelIndex& parent, const QString& name)
{
    const FolderTreeNode* node = nodeFromIndex(parent);
    if (!node || node->kind() != FolderTreeNode::Collection || !node->collection())
        return false;
    if (!VirtualPath::isAcceptableFragment(name)) {
        warn("Invalid Collection Name", kForbidden);
        return false;
    }
    const VirtualPath path = node->collection()->appended(name);
    if (collections_ && collections_->containsCollection(path)) {
        warn("Already Exists", kNameTaken);
        return false;
    }
    if (collections_)
        collections_->addCollection(path);
    return true;
}

bool FolderItemsModel::addSmartCollection(const QModelIndex& parent, const QString& name, const VirtualPath& query)
{
    const FolderTreeNode* node = parent.isValid() ? nodeFromIndex(parent) : nullptr;
    if (!node || node->kind() != FolderTreeNode::Collection || !node->collection())
        return false;
    if (!VirtualPath::isAcceptableFragment(name)) {
        warn("Invalid Collection Name", kForbidden);
        return false;
    }
    const VirtualPath named = node->collection()->appended(name);
    if (collections_)
        collections_->addCollection(VirtualPath(named.schemeType(), named.fragments(), query.data()));
    return true;
}

QString FolderItemsModel::duplicateName(const FolderTreeNode* node)
{
    QString base = node->name();
    int n = 1;
    static const QRegularExpression copied(QStringLiteral("\\A(?:(^.*) copy(| (\\d+))$)\\z"));
    const QRegularExpressionMatch m = copied.match(base);
    if (m.hasMatch()) {
        base = m.captured(1);
        if (!m.captured(2).isEmpty()) {
            const int next = m.captured(3).toInt() + 1;
            n = next > 2 ? next : 3;
        }
    }
    const QString copy = QObject::tr(" copy");
    auto candidate = [&] { return n == 1 ? base + copy : QStringLiteral("%1%2 %3").arg(base, copy).arg(n); };
    QString name = candidate();
    while (node->parent() && node->parent()->childByName(name)) {
        ++n;
        name = candidate();
    }
    return name;
}

bool FolderItemsModel::duplicateCollection(const QModelIndex& at)
{
    const FolderTreeNode* node = nodeFromIndex(at);
    if (!node || !isCollectionKind(node->kind()) || !node->collection() || !node->parent())
        return true;
    const FolderTreeNode* parent = node->parent();
    if (collections_ && parent->collection())
        collections_->copyCollection(*node->collection(), parent->collection()->appended(duplicateName(node)));
    return true;
}

bool FolderItemsModel::deleteItem(const QModelIndex& at)
{
    if (!at.isValid() || root_.isDeletePending(true))
        return false;
    const QPersistentModelIndex kept(at);
    FolderTreeNode* node = nodeFromIndex(at);
    const bool folder = node && isFolderKind(node->kind());
    const bool collection
        = node && isCollectionKind(node->kind()) && node->collection() && !node->collection()->fragments().isEmpty();
    if (!folder && !collection)
        return false;

    node->setDeletePending(true);
    bool accepted = false;
    if (confirm_) {
        accepted = confirm_(folder, node->name());
    } else {
        QMessageBox box(
            QMessageBox::Question, folder ? tr("Confirm Move to Trash") : tr("Confirm Delete"),
            folder ? tr("Deleting Folder\n\nAre you sure you want to move '%1' to the Trash?").arg(node->name())
                   : tr("Deleting Collection\n\nAre you sure you want to delete '%1'?").arg(node->name()),
            QMessageBox::NoButton, QApplication::activeWindow());
        if (folder)
            box.setIconPixmap(QPixmap(QStringLiteral(":/icons/resources/folder.png")));
        box.addButton(tr("Cancel"), QMessageBox::NoRole);
        QPushButton* yes = box.addButton(folder ? tr("Move to Trash") : tr("Delete"), QMessageBox::YesRole);
        box.setDefaultButton(yes);
        box.exec();
        accepted = box.clickedButton() == yes;
    }
    // The confirmation ran an event loop: the tree may have changed under it.
    if (!kept.isValid())
        return false;
    node = nodeFromIndex(kept);
    node->setDeletePending(false);
    if (!accepted)
        return false;
    if (folder) {
        // The root folder goes only when the Trash reports the folder deleted, so that a
        // refused Trash leaves everything as it was.
        if (std::shared_ptr<FileBatchController> c = files())
            c->trashFolder(node->path());
    } else if (collections_) {
        collections_->deleteCollection(*node->collection());
    }
    return false;
}

bool FolderItemsModel::isSelfOrAncestor(const QModelIndex& source, const QModelIndex& target) const
{
    for (QModelIndex i = target; i.isValid(); i = i.parent()) {
        if (i == source)
            return true;
    }
    return false;
}

bool FolderItemsModel::moveItem(const QModelIndex& source, const QModelIndex& target)
{
    return transfer(source, target, true);
}

bool FolderItemsModel::copyItem(const QModelIndex& source, const QModelIndex& target)
{
    return transfer(source, target, false);
}

bool FolderItemsModel::copyCollection(const VirtualPath& from, const VirtualPath& to)
{
    if (collections_)
        collections_->copyCollection(from, to);
    return true;
}

bool FolderItemsModel::transfer(const QModelIndex& source, const QModelIndex& target, bool move)
{
    const char* title = move ? QT_TRANSLATE_NOOP("FolderItemsModel", "Invalid Move Command")
                             : QT_TRANSLATE_NOOP("FolderItemsModel", "Invalid Copy Command");
    if (isSelfOrAncestor(source, target)) {
        warn(title,
             move ? QT_TRANSLATE_NOOP("FolderItemsModel", "Cannot move a folder into its own subfolder")
                  : QT_TRANSLATE_NOOP("FolderItemsModel", "Cannot copy a folder into its own subfolder"));
        return false;
    }
    const FolderTreeNode* from = nodeFromIndex(source);
    const FolderTreeNode* to = target.isValid() ? nodeFromIndex(target) : &root_;
    if (!from || !to || !from->canDrop(move ? FolderTreeNode::MoveAction : FolderTreeNode::CopyAction, to))
        return false;
    if (isCollectionKind(from->kind())) {
        if (to->childByName(from->name())) {
            warn(title, kNameTaken);
            return false;
        }
        if (collections_ && from->collection() && to->collection()) {
            const VirtualPath dest = to->collection()->appended(from->name());
            if (move)
                collections_->moveCollection(*from->collection(), dest);
            else
                collections_->copyCollection(*from->collection(), dest);
        }
        return true;
    }
    const QString sourcePath = from->path();
    const QString targetPath = to->path();
    // Receivers commit the folder's pending catalogue changes during this emit (a direct
    // connection), so the transfer below never races unsaved edits.
    emit flushChangesForFolder(sourcePath);
    Analytics::instance()->trackEvent(QStringLiteral("Filesystem"),
                                      move ? QStringLiteral("Folder Move") : QStringLiteral("Folder Copy"));
    if (std::shared_ptr<FileBatchController> c = files())
        c->transferFolder(sourcePath, targetPath, move);
    return false;
}
