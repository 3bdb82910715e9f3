#pragma once

#include <QAbstractItemModel>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSortFilterProxyModel>
#include <QString>
#include <QStringList>

#include "FrameworkLib/virtualpaths/VirtualPaths.h"

// One row of the keyword panel's tree: the root, the recent and all-keywords lists, a
// keyword set, or one level of a keyword. Owns its children.
class KeywordSetNode : public QObject
{
    Q_OBJECT
public:
    enum Kind
    {
        RootNode = 0,
        RecentsNode = 1,
        AllKeywordsNode = 2,
        KeywordSetKind = 3,
        KeywordLevelNode = 4,
    };

    explicit KeywordSetNode(int kind, const QString& text = QString());
    ~KeywordSetNode() override;

    int kind() const { return kind_; }
    const QString& text() const { return text_; }
    void setText(const QString& text) { text_ = text; }
    const VirtualPath& path() const { return path_; }
    // Also takes the last level as the text.
    void setPath(const VirtualPath& path);
    KeywordSetNode* parentNode() const { return parent_; }
    bool isKeyword() const { return isKeyword_; }
    void setKeyword(bool keyword) { isKeyword_ = keyword; }
    bool isMarked() const { return marked_; }
    void setMarked(bool marked) { marked_ = marked; }

    int childCount() const { return children_.size(); }
    KeywordSetNode* child(int row) const;
    int rowOf(const KeywordSetNode* child) const;
    int rowOfText(const QString& text) const;
    void appendChild(KeywordSetNode* child);
    void insertChild(int row, KeywordSetNode* child);
    KeywordSetNode* takeChild(int row);
    void deleteChildren();

private:
    int kind_;
    QString text_;
    VirtualPath path_;
    KeywordSetNode* parent_ = nullptr;
    QList<KeywordSetNode*> children_;
    bool isKeyword_ = false;
    bool marked_ = false;
};

// The keyword panel's tree: Recent, All, then each keyword set, each a tree of keyword
// levels. Holds only what the keyword manager tells it.
class KeywordSetModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Roles
    {
        KindRole = 257,
        PathRole = 258,
        MarkedRole = 259,
    };

    explicit KeywordSetModel(QObject* parent = nullptr);
    ~KeywordSetModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    KeywordSetNode* addKeywordSet(const QString& name);
    void removeKeywordSet(const QString& name);
    void renameKeywordSet(const QString& oldName, const QString& newName);
    QModelIndex keywordSetIndex(const QString& name) const;
    void insertKeyword(const VirtualPath& path, const QString& setName);
    void removeKeyword(const VirtualPath& path, const QString& setName);
    QStringList keywordSetNames() const;
    KeywordSetNode* keywordSetNode(const QString& name) const;
    QModelIndex recentsIndex() const;
    QModelIndex allKeywordsIndex() const;

    KeywordSetNode* nodeAt(const QModelIndex& index) const;
    QModelIndex indexOf(KeywordSetNode* node) const;
    // The node of the path's last level below node, or null.
    KeywordSetNode* findNode(KeywordSetNode* node, const VirtualPath& path) const;

public slots:
    void setRecents(VirtualPathList recents);
    void setAllKeywords(VirtualPathList allKeywords);
    void keywordAdded(VirtualPath keyword);
    void keywordRemoved(VirtualPath keyword);
    void keywordMoved(VirtualPath from, VirtualPath to);
    void keywordRenamed(VirtualPath from, VirtualPath to, QString setName);

private:
    void insertPath(KeywordSetNode* node, const VirtualPath& path);
    void removePath(KeywordSetNode* node, const VirtualPath& path);
    void movePath(KeywordSetNode* node, const VirtualPath& from, const VirtualPath& to);
    static void collectKeywords(const KeywordSetNode* node, VirtualPathList* out);

    KeywordSetNode* root_;
    KeywordSetNode* recents_;
    VirtualPathList recentList_;
    KeywordSetNode* allKeywords_;
};

// Sorts the tree (Recent, All, then the sets by name; levels by name) and filters it: a row
// shows when its text holds the filter, when a matching set or level lies above it, or when
// a row below it shows. Which rows show is worked out in one walk of the tree per filter or
// tree change, not per row.
class KeywordSetProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit KeywordSetProxyModel(KeywordSetModel* model);

    void setFilter(const QString& text);
    const QString& filter() const { return filter_; }
    QStringList keywordSetNames() const;
    QModelIndex recentsIndex() const;
    QModelIndex allKeywordsIndex() const;
    QModelIndex keywordSetIndex(const QString& name) const;

    // Walks of the whole tree made so far to decide which rows show.
    int walkCount() const { return walks_; }

signals:
    void filterChanged(QString filter);

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    void treeChanged();
    bool decide(const KeywordSetNode* node, bool aboveMatched) const;

    KeywordSetModel* model_;
    QString filter_;
    mutable bool decided_ = false;
    mutable QHash<const KeywordSetNode*, bool> visible_;
    mutable int walks_ = 0;
};
