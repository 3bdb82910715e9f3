#pragma once

#include <memory>

#include <QHash>
#include <QMetaType>
#include <QUuid>
#include <QVariant>

#include "FrameworkLib/mediaitems/MediaFile.h"
#include "FrameworkLib/mediaitems/MediaItemEdit.h"
#include "FrameworkLib/mediaitems/MediaItemPropertyID.h"

class QPixmap;
class MediaParams;

using MediaItemProperties_t = QHash<MediaItemPropertyID, QVariant>;

// A catalogued image (or a virtual copy of one) as a value handle on shared data:
// every copy of the handle refers to the same data, so a change through one is seen
// through all. A default handle holds a new null item, never an empty pointer.
//
// The item does no locking of its own: the media items pool's thread and the
// interface thread serialise their writes through the handlers' send lock
// (MediaItemHandler.h). Reference counts, the master record's copy count and its
// camera-colour-space flag are atomic.
class MediaItem
{
public:
    static constexpr int NullItemType = 0xffff;
    static constexpr int ImageItemType = 1;

    class Data
    {
    public:
        // The constructors set detached 0 and make a new master record unless given one.
        explicit Data(int type);
        Data(int type, const QUuid& id, const QString& folder, const QString& fileName);
        Data(int type, const QUuid& id, const MediaFile& mediaFile);
        Data(int type, const QUuid& id, const std::shared_ptr<MasterMediaItemData>& master, const MediaFile& mediaFile);
        // An item read from a catalogue row: its master is the one the edit names.
        Data(int type, const QUuid& id, const MediaFileInfo& info, const MediaFileSidecar& sidecar,
             const MediaItemEdit& edit);
        virtual ~Data() = default;

        virtual Data* clone() const;
        virtual Data* newInstance(const QUuid& id, const std::shared_ptr<MasterMediaItemData>& master,
                                  const MediaFile& mediaFile) const;
        virtual void detach(bool shallow);
        virtual void copyEditFields(const Data& other);
        virtual void assignContent(const Data& other);
        virtual bool isValid() const;
        virtual QVariant subclassProperty(MediaItemPropertyID id) const;
        virtual QVariant setSubclassProperty(MediaItemPropertyID id, const QVariant& value);
        virtual bool supportsProperty(MediaItemPropertyID id) const;
        virtual MediaItemProperties_t allProperties() const;
        // The edit history was replaced: a kind whose values follow the edits (an image's
        // cropped size) brings them up to date.
        virtual void historyChanged() {}

        const int type;
        QUuid id;
        qint32 detached = 0;
        std::shared_ptr<MasterMediaItemData> master;
        MediaFile mediaFile;
        qint32 loaded = 0;
        MediaItemEdit edit;

    protected:
        Data(const Data&) = default;
    };

    template <typename T> class PrivateData;

    MediaItem();
    explicit MediaItem(std::shared_ptr<Data> data);

    Data* data() const { return d_.get(); }
    const std::shared_ptr<Data>& sharedData() const { return d_; }
    // Whether two handles refer to one data.
    bool sameData(const MediaItem& o) const { return d_ == o.d_; }

    int type() const { return d_->type; }
    bool isNull() const { return d_->id.isNull(); }
    QUuid id() const { return d_->id; }
    QUuid masterId() const { return d_->master->masterId; }
    bool isMaster() const { return d_->master->masterId == d_->id; }
    bool isVirtualCopy() const { return !isMaster(); }
    bool isDetached() const { return d_->detached != 0; }
    bool isLoaded() const { return d_->loaded != 0; }
    void setLoaded(bool loaded) { d_->loaded = loaded ? 1 : 0; }
    bool inCOLORSPACE_CAMERA() const { return d_->master->inCOLORSPACE_CAMERA.load(); }
    // Returns the previous value.
    bool setInCOLORSPACE_CAMERA(bool value) { return d_->master->inCOLORSPACE_CAMERA.exchange(value); }
    std::shared_ptr<MasterMediaItemData> masterRecord() const { return d_->master; }
    bool isValid() const { return d_->isValid(); }
    MediaItemProperties_t allProperties() const { return d_->allProperties(); }

    // A private snapshot: same identity, own edit history; no virtual copy can be made from it.
    MediaItem detachedCopy() const;
    // A separate item with the same id, master record and media file and a copy of the edit.
    MediaItem cloneIdentity() const;
    // A virtual copy named "Copy %1" after the group's copy count.
    MediaItem createVirtualCopy() const;
    MediaItem createVirtualCopy(const QString& name) const;
    // The core of both: shares file and master record, starts with a copy of the edit.
    // A requested id of one component gets a new child of this item's virtual file id.
    MediaItem makeVirtualCopy(const VirtualFileId& requestedId) const;

    // Media file.
    const MediaFile& mediaFile() const { return d_->mediaFile; }
    FilePathString filePath() const { return d_->mediaFile.filePath(); }
    QUuid hash() const { return d_->mediaFile.hash(); }
    QDateTime lastModified() const { return d_->mediaFile.lastModified(); }
    VirtualFileId virtualFileId() const { return d_->mediaFile.virtualFileId(); }
    VirtualFileName virtualFileName() const { return d_->mediaFile.virtualFileName(); }
    VirtualFilePath virtualFilePath() const { return d_->mediaFile.virtualFilePath(); }

    // Edit.
    const MediaItemEdit& edit() const { return d_->edit; }
    MediaItemEdit& edit() { return d_->edit; }
    bool isDeleted() const { return d_->edit.deleted; }
    qint32 validity() const { return d_->edit.validity; }
    QString name() const { return d_->edit.name; }
    qint32 starRating() const { return d_->edit.starRating; }
    QString colorLabel() const { return d_->edit.colorLabel; }
    qint32 pickFlag() const { return d_->edit.pickFlag; }
    QDateTime editTime() const { return d_->edit.editTime; }
    QString copyrightString() const { return d_->edit.copyrightString; }
    QString contactName() const { return d_->edit.contactName; }
    QString contactAddress() const { return d_->edit.contactAddress; }
    QString contactEMail() const { return d_->edit.contactEMail; }
    VirtualPaths virtualPaths() const { return d_->edit.virtualPaths; }
    MediaParamsHistory history() const { return d_->edit.history; }
    MediaParams currentParams() const;
    // Replaces the edit history and recomputes the cropped size as for a change of the whole edit.
    void setHistory(const MediaParamsHistory& history);
    // Applies parameters to the history (MediaParamsHistory::applyMediaParams); notifies nobody.
    MediaParams applyParams(const MediaParams& params, int mode, QSet<int>* changedKeys);

    // Generic access by identifier; neither detaches nor notifies.
    QVariant property(MediaItemPropertyID id) const;
    template <MediaItemPropertyID Id, typename T> T property() const { return property(Id).template value<T>(); }
    // Stores the value and returns the previous one; an invalid QVariant when nothing was stored.
    QVariant setProperty(MediaItemPropertyID id, const QVariant& value);

    // The per-identifier steps of setProperty.
    FileNameString setFileName(const QVariant& value);
    FilePathString setFilePath(const QVariant& value);
    FolderString setFolder(const QVariant& value);
    qint64 setFileSize(const QVariant& value);
    QDateTime setEditTime(const QVariant& value);
    qint32 setValidity(const QVariant& value);
    MediaParamsHistory setHistoryProperty(const QVariant& value);
    VirtualPaths setVirtualPaths(const QVariant& value);
    KeywordPaths setKeywordPaths(const QVariant& value);
    CollectionPaths setCollectionPaths(const QVariant& value);

    // Why the item cannot be shown, and the picture that stands in for it.
    QString validityMessage() const;
    QPixmap validityPixmap() const;

private:
    std::shared_ptr<Data> d_;
};

Q_DECLARE_METATYPE(MediaItem)

// The edit history a QVariant holds: directly, else by conversion, else a new default history.
MediaParamsHistory historyFromVariant(const QVariant& value);

// Registers the item's value types by name ("MediaItemPtr", "MediaFile", "FileNameString",
// "FolderString", "FilePathString", "MediaFileType", "MediaItemValidity", "VirtualPaths",
// "KeywordPaths", "CollectionPaths", "MediaItemsQuery", "DoubleVector2", "StatefulDoubleVector2")
// with their equality. Safe to call more than once, from any thread.
void registerMediaItemMetaTypes();

// Concrete kinds of item data: the common part followed by a payload T. T provides
//   static constexpr int itemType;
//   bool isValid(const MediaItem::Data&) const;  (the payload's own rule)
//   QVariant property(const MediaItem::Data&, MediaItemPropertyID) const;
//   QVariant setProperty(MediaItem::Data&, MediaItemPropertyID, const QVariant&);
//   bool supportsProperty(const MediaItem::Data&, MediaItemPropertyID) const;
//   void addProperties(const MediaItem::Data&, MediaItemProperties_t&) const;
//   void historyChanged(MediaItem::Data&);
template <typename T> class MediaItem::PrivateData : public MediaItem::Data
{
public:
    PrivateData() : Data(T::itemType) {}
    template <typename... Args> explicit PrivateData(Args&&... args) : Data(T::itemType, std::forward<Args>(args)...) {}

    Data* clone() const override { return new PrivateData(*this); }
    Data* newInstance(const QUuid& newId, const std::shared_ptr<MasterMediaItemData>& newMaster,
                      const MediaFile& file) const override
    {
        auto* d = new PrivateData(newId, newMaster, file);
        d->copyEditFields(*this);
        return d;
    }
    void copyEditFields(const Data& other) override
    {
        Data::copyEditFields(other);
        if (auto* o = dynamic_cast<const PrivateData*>(&other))
            payload = o->payload;
    }
    void assignContent(const Data& other) override
    {
        Data::assignContent(other);
        if (auto* o = dynamic_cast<const PrivateData*>(&other))
            payload = o->payload;
    }
    bool isValid() const override { return Data::isValid() && payload.isValid(*this); }
    QVariant subclassProperty(MediaItemPropertyID pid) const override { return payload.property(*this, pid); }
    QVariant setSubclassProperty(MediaItemPropertyID pid, const QVariant& value) override
    {
        return payload.setProperty(*this, pid, value);
    }
    bool supportsProperty(MediaItemPropertyID pid) const override { return payload.supportsProperty(*this, pid); }
    MediaItemProperties_t allProperties() const override
    {
        MediaItemProperties_t all = Data::allProperties();
        payload.addProperties(*this, all);
        all.detach();
        return all;
    }
    void historyChanged() override { payload.historyChanged(*this); }

    T payload;

protected:
    PrivateData(const PrivateData&) = default;
};
