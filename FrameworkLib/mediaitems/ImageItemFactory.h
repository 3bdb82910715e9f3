#pragma once

#include <QDateTime>
#include <QSize>
#include <QString>
#include <QUuid>

#include "FrameworkLib/mediaitems/ImageMediaItem.h"

// Image items for files known by path rather than by a catalogue row.

// Wraps a media file the caller holds; a null id gets a new one.
ImageMediaItem imageItemForMediaFile(const MediaFile& mediaFile, const QUuid& id = QUuid());
// For a file found on disk.
ImageMediaItem imageItemForFile(const QString& folder, const QString& fileName, const QDateTime& lastModified,
                                qint64 fileSize);
// For a file a host hands over with its pixel size.
ImageMediaItem imageItemForFileWithSize(const QString& folder, const QString& fileName, const QSize& size,
                                        const QDateTime& lastModified);
// Reads the file's metadata into a new item; an unreadable file shows in the validity.
ImageMediaItem loadImageItemForPath(const QString& path);
