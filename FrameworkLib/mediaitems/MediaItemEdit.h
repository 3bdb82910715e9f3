#pragma once

#include <atomic>
#include <memory>

#include <QDateTime>
#include <QMap>
#include <QUuid>
#include <QVariant>

#include "FrameworkLib/mediaitems/MediaParamsHistory.h"
#include "FrameworkLib/virtualpaths/VirtualPaths.h"

// The record a master item shares with all its virtual copies and their snapshots.
class MasterMediaItemData : public std::enable_shared_from_this<MasterMediaItemData>
{
public:
    explicit MasterMediaItemData(const QUuid& id = QUuid()) : masterId(id) {}

    QUuid masterId;
    // Incremented after each virtual copy made from any member of the group.
    std::atomic<int> virtualCopyCount{0};
    // Set by the preview cache (from one of its threads) when the decoded source image
    // is in the camera colour space.
    std::atomic<bool> inCOLORSPACE_CAMERA{false};
};

// The per-edit part of an item: everything that belongs to one version of an image
// rather than to its file.
class MediaItemEdit
{
public:
    MediaItemEdit() = default;
    MediaItemEdit(const MediaItemEdit&) = default;
    MediaItemEdit& operator=(const MediaItemEdit&) = default;
    MediaItemEdit(MediaItemEdit&&) = default;
    MediaItemEdit& operator=(MediaItemEdit&&) = default;

    // A default edit that keeps the deleted flag, the validity and the master reference.
    void resetKeepingState();

    bool deleted = false;
    qint32 validity = 0; // MediaItemValidity
    std::shared_ptr<MasterMediaItemData> master;
    MediaParamsHistory history;
    QMap<quint32, QVariant> attributes;
    QString name;
    QString title;
    QString caption;
    qint32 starRating = 0;
    QString colorLabel;
    qint32 pickFlag = 0;
    QDateTime editTime;
    QString copyrightString;
    QString contactName;
    QString contactAddress;
    QString contactEMail;
    VirtualPaths virtualPaths;
};
