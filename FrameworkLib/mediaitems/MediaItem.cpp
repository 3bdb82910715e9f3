#include "FrameworkLib/mediaitems/MediaItem.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QPixmap>

#include "FrameworkLib/mediaitems/DoubleVector2.h"
#include "FrameworkLib/mediaitems/MediaItemValidity.h"
#include "FrameworkLib/mediaitems/MediaItemsQuery.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/util/MediaFileType.h"

namespace {

// Gives a history its own data block and its current parameters their own display state,
// so that a snapshot's later changes stay with it.
void makeHistoryPrivate(MediaParamsHistory& history)
{
    MediaParams current = history.currentMediaParams();
    current.displayParams().detach();
    // Replacing the current parameters is a write: the history copies a shared block first.
    history.applyMediaParams(current, MediaParamsHistory::Replace, nullptr);
}

void registerMediaParamsHistoryComparator()
{
    QMetaType::registerEqualsComparator<MediaParamsHistory>();
    QMetaType::registerEqualsComparator<MediaParams>();
}

} // namespace

// ---- data ------------------------------------------------------------------------------

MediaItem::Data::Data(int t) : type(t), master(std::make_shared<MasterMediaItemData>()) {}

MediaItem::Data::Data(int t, const QUuid& i, const QString& folder, const QString& fileName)
    : type(t), id(i), master(std::make_shared<MasterMediaItemData>(i)), mediaFile(folder, fileName)
{}

MediaItem::Data::Data(int t, const QUuid& i, const MediaFile& file)
    : type(t), id(i), master(std::make_shared<MasterMediaItemData>(i)), mediaFile(file)
{
    // A file handed in keeps its record, never another item's virtual identity.
    mediaFile.setVirtualFileId(VirtualFileId());
    mediaFile.refreshVirtualPath();
}

MediaItem::Data::Data(int t, const QUuid& i, const std::shared_ptr<MasterMediaItemData>& m, const MediaFile& file)
    : type(t), id(i), master(m), mediaFile(file)
{}

MediaItem::Data::Data(int t, const QUuid& i, const MediaFileInfo& info, const MediaFileSidecar& sidecar,
                      const MediaItemEdit& e)
    : type(t), id(i), master(e.master), mediaFile(info, sidecar), loaded(1), edit(e)
{
    if (!master)
        master = std::make_shared<MasterMediaItemData>(i); // a row without a master is its own master
    if (!info.virtualFileIdText.isEmpty())
        mediaFile.setVirtualFileId(VirtualFileId::fromString(info.virtualFileIdText));
}

MediaItem::Data* MediaItem::Data::clone() const
{
    return new Data(*this);
}

MediaItem::Data* MediaItem::Data::newInstance(const QUuid& newId, const std::shared_ptr<MasterMediaItemData>& m,
                                              const MediaFile& file) const
{
    auto* d = new Data(type, newId, m, file);
    d->copyEditFields(*this);
    return d;
}

void MediaItem::Data::detach(bool shallow)
{
    if (!shallow)
        makeHistoryPrivate(edit.history);
    detached = 1;
}

void MediaItem::Data::copyEditFields(const Data& other)
{
    loaded = other.loaded;
    edit = other.edit;
}

void MediaItem::Data::assignContent(const Data& other)
{
    mediaFile.takeRecord(other.mediaFile);
    loaded = other.loaded;
    edit = other.edit;
}

bool MediaItem::Data::isValid() const
{
    return quint32(edit.validity) < 2;
}

QVariant MediaItem::Data::subclassProperty(MediaItemPropertyID) const
{
    return QVariant();
}

QVariant MediaItem::Data::setSubclassProperty(MediaItemPropertyID, const QVariant&)
{
    return QVariant();
}

bool MediaItem::Data::supportsProperty(MediaItemPropertyID) const
{
    return false;
}

MediaItemProperties_t MediaItem::Data::allProperties() const
{
    registerMediaItemMetaTypes();
    using P = MediaItemPropertyID;
    MediaItemProperties_t all;
    all.insert(P::MPR_StarRating, edit.starRating);
    all.insert(P::MPR_PickFlag, edit.pickFlag);
    all.insert(P::MPR_ColorLabel, edit.colorLabel);
    all.insert(P::MPR_CopyName, edit.name);
    all.insert(P::MPR_Title, edit.title);
    all.insert(P::MPR_Description, edit.caption);
    all.insert(P::MPR_CopyrightString, edit.copyrightString);
    all.insert(P::MPR_ContactName, edit.contactName);
    all.insert(P::MPR_ContactAddress, edit.contactAddress);
    all.insert(P::MPR_ContactEMail, edit.contactEMail);
    all.insert(P::MPR_VirtualPaths, QVariant::fromValue(edit.virtualPaths));
    all.insert(P::MPR_Path, QVariant::fromValue(mediaFile.folder()));
    all.insert(P::MPR_FileName, QVariant::fromValue(mediaFile.fileName()));
    all.insert(P::MPR_EditTime, edit.editTime);
    all.insert(P::MPR_IsVirtualCopy, master->masterId != id);
    all.insert(P::MPR_HasEdits, edit.history.currentMediaParams().hasEdits());
    return all;
}

// ---- handle ----------------------------------------------------------------------------

MediaItem::MediaItem() : d_(std::make_shared<Data>(NullItemType)) {}

MediaItem::MediaItem(std::shared_ptr<Data> data) : d_(data ? std::move(data) : std::make_shared<Data>(NullItemType)) {}

MediaItem MediaItem::detachedCopy() const
{
    std::shared_ptr<Data> copy(d_->clone());
    copy->detach(false);
    return MediaItem(copy);
}

MediaItem MediaItem::cloneIdentity() const
{
    return MediaItem(std::shared_ptr<Data>(d_->newInstance(d_->id, d_->master, d_->mediaFile)));
}

MediaItem MediaItem::makeVirtualCopy(const VirtualFileId& requestedId) const
{
    if (d_->detached)
        return MediaItem();
    const QUuid newId = QUuid::createUuid();
    // A new child id changes this item's child counter: callers serialise copies of one item.
    const VirtualFileId copyId = requestedId.components().size() == 1
        ? VirtualFileId::createChild(d_->mediaFile.virtualFileIdForWrite())
        : requestedId;
    MediaFile file = d_->mediaFile;
    file.setVirtualFileId(copyId);
    file.refreshVirtualPath();
    MediaItem copy(std::shared_ptr<Data>(d_->newInstance(newId, d_->master, file)));
    d_->master->virtualCopyCount.fetch_add(1);
    return copy;
}

MediaItem MediaItem::createVirtualCopy() const
{
    const int number = d_->master->virtualCopyCount.load() + 1;
    return createVirtualCopy(QStringLiteral("Copy %1").arg(number));
}

MediaItem MediaItem::createVirtualCopy(const QString& name) const
{
    MediaItem copy = makeVirtualCopy(VirtualFileId());
    copy.d_->edit.name = name;
    // The copy starts from the source's committed step at its index, without the rest
    // of the source's history.
    const MediaParamsHistory source = d_->edit.history;
    const MediaParams params = source.isIndexValid() ? source.mediaParams(source.index()) : MediaParams();
    const QString description
        = QCoreApplication::translate("QObject", "Create Virtual Copy (%1)")
              .arg(QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
    copy.setHistory(MediaParamsHistory(params, description));
    return copy;
}

MediaParams MediaItem::currentParams() const
{
    return d_->edit.history.currentMediaParams();
}

void MediaItem::setHistory(const MediaParamsHistory& history)
{
    d_->edit.history = history;
    d_->historyChanged();
}

MediaParams MediaItem::applyParams(const MediaParams& params, int mode, QSet<int>* changedKeys)
{
    return d_->edit.history.applyMediaParams(params, mode, changedKeys);
}

// ---- properties ------------------------------------------------------------------------

MediaParamsHistory historyFromVariant(const QVariant& value)
{
    const int historyType = qMetaTypeId<MediaParamsHistory>();
    if (value.userType() == historyType)
        return value.value<MediaParamsHistory>();
    QVariant v = value;
    if (v.isValid() && v.convert(historyType))
        return v.value<MediaParamsHistory>();
    return MediaParamsHistory();
}

namespace {

// The value as T: directly when the QVariant holds a T, else by conversion, else T().
template <typename T> T variantAs(const QVariant& value)
{
    const int t = qMetaTypeId<T>();
    if (value.userType() == t)
        return value.value<T>();
    QVariant v = value;
    if (v.isValid() && v.convert(t))
        return v.value<T>();
    return T();
}

} // namespace

QVariant MediaItem::property(MediaItemPropertyID id) const
{
    registerMediaItemMetaTypes();
    using P = MediaItemPropertyID;
    const Data& d = *d_;
    const MediaFileInfo& info = d.mediaFile.info();
    switch (id) {
    case P::MPR_FileName: return QVariant::fromValue(d.mediaFile.fileName());
    case P::MPR_FilePath: return QVariant::fromValue(info.path);
    case P::MPR_Path: return QVariant::fromValue(d.mediaFile.folder());
    case P::MPR_FileExtension: return info.suffix;
    case P::MPR_LastModified: return info.lastModified;
    case P::MPR_FileType: return QVariant::fromValue(MediaFileType(info.fileType));
    case P::MPR_FileSize: return qlonglong(info.fileSize);
    case P::MPR_EditTime: return d.edit.editTime;
    case P::MPR_Validity: return QVariant::fromValue(MediaItemValidity(d.edit.validity));
    case P::MPR_RenderParamsHistory: return QVariant::fromValue(d.edit.history);
    case P::MPR_VirtualPaths: return QVariant::fromValue(d.edit.virtualPaths);
    case P::MPR_KeywordPaths: return QVariant::fromValue(d.edit.virtualPaths.keywordPaths());
    case P::MPR_CollectionPaths: return QVariant::fromValue(d.edit.virtualPaths.collectionPaths());
    case P::MPR_Query: return QVariant::fromValue(MediaItemsQuery(d_));
    case P::MPR_CopyName: return d.edit.name;
    case P::MPR_Title: return d.edit.title;
    case P::MPR_Description: return d.edit.caption;
    case P::MPR_ColorLabel: return d.edit.colorLabel;
    case P::MPR_CopyrightString: return d.edit.copyrightString;
    case P::MPR_ContactName: return d.edit.contactName;
    case P::MPR_ContactAddress: return d.edit.contactAddress;
    case P::MPR_ContactEMail: return d.edit.contactEMail;
    case P::MPR_StarRating: return d.edit.starRating;
    case P::MPR_PickFlag: return d.edit.pickFlag;
    // Keys only, search criteria and range marks: no value in an item.
    case P::MPR_EditId:
    case P::MPR_FileHash:
    case P::MPR_RenderParams:
    case P::MPR_DatabaseAttributesBase:
    case P::MPR_DatabaseAttributesLast:
    case P::MPR_IsVirtualCopy:
    case P::MPR_HasEdits:
    case P::MPR_IsCropped:
    case P::MPR_SearchReserved:
    case P::MPR_AnySearchableText: return QVariant();
    default: return d.subclassProperty(id);
    }
}

FileNameString MediaItem::setFileName(const QVariant& value)
{
    FileNameString previous = d_->mediaFile.setFileName(variantAs<FileNameString>(value));
    previous.resetSuffixPosition();
    return previous;
}

FilePathString MediaItem::setFilePath(const QVariant& value)
{
    return d_->mediaFile.setFilePath(variantAs<FilePathString>(value));
}

FolderString MediaItem::setFolder(const QVariant& value)
{
    return d_->mediaFile.setFolder(variantAs<FolderString>(value));
}

qint64 MediaItem::setFileSize(const QVariant& value)
{
    bool ok = true;
    const qint64 size = value.userType() == QMetaType::LongLong ? value.toLongLong() : value.toLongLong(&ok);
    return d_->mediaFile.setFileSize(ok ? size : 0);
}

QDateTime MediaItem::setEditTime(const QVariant& value)
{
    return std::exchange(d_->edit.editTime, value.toDateTime());
}

qint32 MediaItem::setValidity(const QVariant& value)
{
    qint32 validity = 0;
    if (value.userType() == qMetaTypeId<MediaItemValidity>()) {
        validity = value.value<MediaItemValidity>();
    } else {
        bool ok = false;
        validity = value.toInt(&ok);
        if (!ok)
            validity = 0;
    }
    return std::exchange(d_->edit.validity, validity);
}

MediaParamsHistory MediaItem::setHistoryProperty(const QVariant& value)
{
    MediaParamsHistory previous = std::exchange(d_->edit.history, historyFromVariant(value));
    d_->historyChanged();
    return previous;
}

VirtualPaths MediaItem::setVirtualPaths(const QVariant& value)
{
    return std::exchange(d_->edit.virtualPaths, variantAs<VirtualPaths>(value));
}

KeywordPaths MediaItem::setKeywordPaths(const QVariant& value)
{
    KeywordPaths previous = d_->edit.virtualPaths.keywordPaths();
    d_->edit.virtualPaths.setKeywordPaths(variantAs<KeywordPaths>(value));
    return previous;
}

CollectionPaths MediaItem::setCollectionPaths(const QVariant& value)
{
    CollectionPaths previous = d_->edit.virtualPaths.collectionPaths();
    d_->edit.virtualPaths.setCollectionPaths(variantAs<CollectionPaths>(value));
    return previous;
}

QVariant MediaItem::setProperty(MediaItemPropertyID id, const QVariant& value)
{
    registerMediaItemMetaTypes();
    using P = MediaItemPropertyID;
    MediaItemEdit& e = d_->edit;
    switch (id) {
    case P::MPR_FileName: return QVariant::fromValue(setFileName(value));
    case P::MPR_FilePath: return QVariant::fromValue(setFilePath(value));
    case P::MPR_Path: return QVariant::fromValue(setFolder(value));
    case P::MPR_FileSize: return qlonglong(setFileSize(value));
    case P::MPR_EditTime: return setEditTime(value);
    case P::MPR_Validity: return QVariant::fromValue(MediaItemValidity(setValidity(value)));
    case P::MPR_RenderParamsHistory: return QVariant::fromValue(setHistoryProperty(value));
    case P::MPR_VirtualPaths: return QVariant::fromValue(setVirtualPaths(value));
    case P::MPR_KeywordPaths: return QVariant::fromValue(setKeywordPaths(value));
    case P::MPR_CollectionPaths: return QVariant::fromValue(setCollectionPaths(value));
    case P::MPR_CopyName: return std::exchange(e.name, value.value<QString>());
    case P::MPR_Title: return std::exchange(e.title, value.value<QString>());
    case P::MPR_Description: return std::exchange(e.caption, value.value<QString>());
    case P::MPR_ColorLabel: return std::exchange(e.colorLabel, value.toString());
    case P::MPR_CopyrightString: return std::exchange(e.copyrightString, value.toString());
    case P::MPR_ContactName: return std::exchange(e.contactName, value.toString());
    case P::MPR_ContactAddress: return std::exchange(e.contactAddress, value.toString());
    case P::MPR_ContactEMail: return std::exchange(e.contactEMail, value.toString());
    case P::MPR_StarRating: return std::exchange(e.starRating, value.toInt());
    case P::MPR_PickFlag: return std::exchange(e.pickFlag, value.toInt());
    case P::MPR_FileExtension:
    case P::MPR_LastModified:
    case P::MPR_FileType:
    case P::MPR_Query:
    case P::MPR_EditId:
    case P::MPR_FileHash:
    case P::MPR_RenderParams:
    case P::MPR_DatabaseAttributesBase:
    case P::MPR_DatabaseAttributesLast:
    case P::MPR_IsVirtualCopy:
    case P::MPR_HasEdits:
    case P::MPR_IsCropped:
    case P::MPR_SearchReserved:
    case P::MPR_AnySearchableText: return QVariant();
    default: return d_->setSubclassProperty(id, value);
    }
}

// ---- validity --------------------------------------------------------------------------

QString MediaItem::validityMessage() const
{
    const MediaFileInfo& info = d_->mediaFile.info();
    return MediaItemValidityTexts::message(d_->edit.validity, info.fileType,
                                           mediaFileTypeFromPath(info.path.filePath()));
}

QPixmap MediaItem::validityPixmap() const
{
    const MediaFileInfo& info = d_->mediaFile.info();
    return MediaItemValidityTexts::placeholder(d_->edit.validity, info.fileType,
                                               mediaFileTypeFromPath(info.path.filePath()));
}

// ---- meta types ------------------------------------------------------------------------

void registerMediaItemMetaTypes()
{
    static const bool once = [] {
        qRegisterMetaType<MediaItem>("MediaItemPtr");
        qRegisterMetaType<MediaFile>("MediaFile");
        qRegisterMetaType<FileNameString>("FileNameString");
        qRegisterMetaType<FolderString>("FolderString");
        qRegisterMetaType<FilePathString>("FilePathString");
        qRegisterMetaType<MediaFileType>("MediaFileType");
        qRegisterMetaType<MediaItemValidity>("MediaItemValidity");
        qRegisterMetaType<MediaItemPropertyID>("MediaItemPropertyID");
        qRegisterMetaType<MediaItemsQuery>("MediaItemsQuery");
        qRegisterMetaType<DoubleVector2>("DoubleVector2");
        qRegisterMetaType<StatefulDoubleVector2>("StatefulDoubleVector2");
        QMetaType::registerEqualsComparator<FileNameString>();
        QMetaType::registerEqualsComparator<FolderString>();
        QMetaType::registerEqualsComparator<FilePathString>();
        QMetaType::registerEqualsComparator<MediaItemsQuery>();
        QMetaType::registerEqualsComparator<DoubleVector2>();
        QMetaType::registerEqualsComparator<StatefulDoubleVector2>();
        // Plain texts convert, so that callers may write a name, folder or path as a QString.
        QMetaType::registerConverter<QString, FileNameString>([](const QString& s) { return FileNameString(s); });
        QMetaType::registerConverter<QString, FolderString>([](const QString& s) { return FolderString(s); });
        QMetaType::registerConverter<QString, FilePathString>([](const QString& s) { return FilePathString(s); });
        QMetaType::registerEqualsComparator<MediaItemValidity>();
        QMetaType::registerEqualsComparator<MediaFileType>();
        registerVirtualPathsMetaTypes();
        registerMediaParamsHistoryComparator();
        return true;
    }();
    (void)once;
}
