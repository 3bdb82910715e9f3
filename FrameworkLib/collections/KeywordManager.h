#pragma once

#include <memory>

#include <QHash>
#include <QModelIndex>
#include <QModelIndexList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUuid>

#include "FrameworkLib/collections/Undoer.h"
#include "FrameworkLib/virtualpaths/VirtualPathsPool.h"

class CollectionsGridModel;
class KeywordSetModel;
class KeywordSetProxyModel;
class QLineEdit;
class QTimer;
class SortedListItemModel;

// Owns everything about keywords outside the images: the keyword sets (kept in the
// registry and saved to its own file), the recent keywords (in the settings), the keyword
// panel's tree and the autocomplete list. Tags images through the grid model and takes part
// in the window's undo. Interface thread only.
class KeywordManager : public QObject, public Undoable
{
    Q_OBJECT
    Q_PROPERTY(QList<VirtualPath> recents READ recents NOTIFY recentsChanged)
public:
    class KeywordsUndoStateFragmentData : public UndoStateFragmentData
    {
    public:
        std::shared_ptr<UndoStateFragmentData> clone() const override
        {
            return std::make_shared<KeywordsUndoStateFragmentData>(*this);
        }
        void clearChanges() override
        {
            added.clear();
            deleted.clear();
            moves.clear();
            addedEdits.clear();
        }

        VirtualPathSet added; // put into the Default set (registered again when deleted)
        VirtualPathSet deleted;
        QHash<VirtualPath, VirtualPath> moves; // old path to new path
        VirtualPathEditIds addedEdits; // the edits that get an added keyword back
        QList<VirtualPathsPreset> sets;
    };

    KeywordManager(const QString& dataFolder, CollectionsGridModel* itemModel);
    ~KeywordManager() override;

    // Coalescing delay of saves of the sets file, in milliseconds.
    static constexpr int saveDelay = 3000;
    static constexpr int maxRecents = 10;
    static constexpr int autocompleteDelay = 1000;

    QString filePath() const;
    QString defaultSetName() const;
    VirtualPathList allKeywords() const;
    const QList<VirtualPath>& recents() const { return recents_; }
    KeywordSetProxyModel* keywordSetModel() const { return proxy_; }
    KeywordSetModel* keywordSetSourceModel() const { return setModel_; }
    SortedListItemModel* autocompleteModel() const { return autocompleteModel_; }
    KeywordsPool* keywordsPool() const { return pool_; }
    QSet<QString> keywordSetNames() const;
    bool keywordExists(const VirtualPath& keyword) const;
    VirtualPath registeredKeyword(const VirtualPath& keyword) const;
    VirtualPathSet registeredKeywords(const VirtualPathSet& keywords) const;
    bool keywordSetExists(const QString& name) const;

    VirtualPathsPreset findOrCreateKeywordSet(const QString& name, bool* created = nullptr);
    void createKeywordSet(const QString& name);
    void deleteKeywordSet(const QString& name);
    void renameKeywordSet(const QString& oldName, const QString& newName);
    VirtualPathSet insertIntoKeywordSet(const VirtualPathSet& keywords, const QString& name, bool* created = nullptr);
    void addKeywordsToSet(const VirtualPathSet& keywords, const QString& name);
    void removeKeywordFromSet(const VirtualPath& keyword, const QString& name);
    void removeKeywordsFromSet(const VirtualPathSet& keywords, const QString& name);
    VirtualPathSet insertIntoDefaultSet(const VirtualPathSet& keywords);
    void addNewKeywordsToDefaultSet(const VirtualPathSet& keywords);

    void deleteKeyword(const VirtualPath& keyword);
    // A typed target whose levels are not acceptable names is refused.
    void moveKeyword(const VirtualPath& from, const VirtualPath& to);
    QUuid requestKeywordDelete(const VirtualPath& keyword);
    QUuid requestKeywordMove(const VirtualPath& from, const VirtualPath& to);
    QSet<QUuid> requestKeywordDeletes(const VirtualPathSet& keywords);
    QSet<QUuid> requestKeywordMoves(const QHash<VirtualPath, VirtualPath>& moves);
    void scheduleSave();
    bool isSavePending() const;
    // Writes the file now when a save is due (the orderly quit).
    void flush();
    // The sets file was unusable and kept: it is never written over.
    bool isSaveBlocked() const { return saveBlocked_; }

    QByteArray exportAllKeywords(bool asText) const;
    QByteArray exportRecentKeywords(bool asText) const;
    QByteArray exportKeywordSet(const QString& name, bool asText) const;
    static QByteArray keywordsToJson(const QString& name, const VirtualPathList& keywords);
    static QByteArray keywordsToText(const QString& name, const VirtualPathList& keywords);
    QString importKeywordSet(const QByteArray& json);
    bool importKeywordSetText(const QString& name, const QStringList& lines);

    void setupAutocomplete(QLineEdit* edit);
    // The autocomplete text of a keyword: its levels joined with " > ", unescaped.
    static QString autocompleteText(const VirtualPath& keyword);

    void restore() override;
    void afterCapture() override;

signals:
    void recentsChanged(QList<VirtualPath> recents);
    void keywordAdded(VirtualPath keyword);
    void keywordRemoved(VirtualPath keyword);
    void keywordMoved(VirtualPath from, VirtualPath to);
    void undoableChanged();

public slots:
    void addKeywordToSelectedImages(const VirtualPath& keyword);
    void addKeywordsToSelectedImages(const VirtualPathSet& keywords);
    void addKeywordsToImages(const VirtualPathSet& keywords, const QModelIndexList& modelIndexes);
    void addKeywordsToImage(const VirtualPathSet& keywords, const QModelIndex& modelIndex);
    void addKeywordToImages(const VirtualPath& keyword, const QModelIndexList& modelIndexes);
    void addKeywordToImage(const VirtualPath& keyword, const QModelIndex& modelIndex);
    void addKeywordSetToSelectedImages(const QString& setName);
    void removeKeywordFromSelectedImages(const VirtualPath& keyword);
    void removeKeywordsFromSelectedImages(const VirtualPathSet& keywords);
    void removeKeywordsFromImages(const VirtualPathSet& keywords, const QModelIndexList& modelIndexes);
    void removeKeywordFromImages(const VirtualPath& keyword, const QModelIndexList& modelIndexes);
    void removeKeywordFromImage(const VirtualPath& keyword, const QModelIndex& modelIndex);

protected slots:
    void onKeywordsInserted(QUuid requestId, VirtualPathList vps, VirtualPathsPresetId presetId);
    void onKeywordsRemoved(QUuid requestId, VirtualPathList vps, VirtualPathsPresetId presetId);
    void onKeywordsRenamed(QUuid requestId, VirtualPathPairList vps, VirtualPathsPresetId presetId);
    void onKeywordsAdded(QUuid requestId, VirtualPathList vps);
    void onKeywordDeletedFromEdits(QUuid requestId, VirtualPath vp, VirtualPathEditIds edits);
    void onKeywordDeleted(QUuid requestId, VirtualPath vp);
    void onKeywordMoved(QUuid requestId, VirtualPath from, VirtualPath to);
    void onPresetInserted(QUuid requestId, VirtualPathsPresetId presetId);
    void onPresetRemoved(QUuid requestId, VirtualPathsPresetId presetId);
    void onPresetRenamed(QUuid requestId, VirtualPathsPresetId presetId, VirtualPathsPresetId oldPresetId);
    void queueAutocompleteAdd(const VirtualPath& keyword);
    void queueAutocompleteRemove(const VirtualPath& keyword);
    void queueAutocompleteMove(const VirtualPath& from, const VirtualPath& to);
    void queueAutocompleteCommit();

private:
    QList<VirtualPathsPreset> keywordSets() const;
    void loadKeywordSets();
    void saveKeywordSets();
    void loadRecents();
    void saveRecents();
    void addRecents(const VirtualPathSet& keywords);
    void moveRecentKeyword(const VirtualPath& from, const VirtualPath& to);
    void setRecentsIfChanged(const VirtualPathList& recents);
    QModelIndexList selectedIndexes() const;
    KeywordsUndoStateFragmentData* current();
    KeywordsUndoStateFragmentData* captured();
    void recordKeywordSets();

    QSet<QUuid> pendingRequests_;
    QString dataFolder_;
    CollectionsGridModel* itemModel_;
    KeywordsPool* pool_;
    QList<VirtualPath> recents_;
    SortedListItemModel* autocompleteModel_;
    QSet<QString> pendingAutocomplete_;
    QTimer* autocompleteTimer_;
    KeywordSetModel* setModel_;
    KeywordSetProxyModel* proxy_ = nullptr;
    QTimer* saveTimer_;
    // Deletes of this manager whose edits arrived before the registry's report.
    QHash<QUuid, VirtualPathEditIds> deletedEdits_;
    // What the file on disk holds, as this manager would write it: a save of the same
    // bytes is skipped, so that start-up does not rewrite the file.
    QByteArray onDisk_;
    bool saveBlocked_ = false;
};
