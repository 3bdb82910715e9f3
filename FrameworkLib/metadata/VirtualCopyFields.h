#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <string>

#include <exiv2/exiv2.hpp>

#include "FrameworkLib/mediaitems/MediaItem.h"
#include "FrameworkLib/mediaitems/MediaItemPropertyID.h"
#include "FrameworkLib/mediaitems/MediaParamsHistory.h"

// Virtual copies live in a sidecar as the ordered array "Xmp.kessrowstrovan.virtualcopies",
// one structure per copy (entry 1 is the first copy; the master has none), one field per
// property. Texts are stored verbatim (a text that begins with "type=" is a text like any
// other), whole numbers as decimal text. The accessors never throw.

// "Xmp.kessrowstrovan.virtualcopies[k]/stVC:<field of property>".
QByteArray virtualCopyFieldKey(MediaItemPropertyID property, int entry);

void writeVirtualCopyField(MediaItemPropertyID property, Exiv2::XmpData& xmp, int entry,
                           const std::string& text) noexcept;
void writeVirtualCopyField(MediaItemPropertyID property, Exiv2::XmpData& xmp, int entry,
                           const int32_t& number) noexcept;
// False, leaving the output, when the field is absent or empty.
bool readVirtualCopyField(MediaItemPropertyID property, const Exiv2::XmpData& xmp, int entry, QString& text) noexcept;
bool readVirtualCopyField(MediaItemPropertyID property, const Exiv2::XmpData& xmp, int entry, int32_t& number) noexcept;

// Removes the array and every entry stored in a row from entry 1.
void removeVirtualCopies(Exiv2::XmpData& xmp) noexcept;
// Replaces the stored copies by these, in list order; an empty list leaves no array.
void writeVirtualCopies(Exiv2::XmpData& xmp, const QList<MediaItem>& copies) noexcept;
// New virtual copies of master from the entries stored in a row from entry 1, in entry order;
// at most kMaxVirtualCopies of them.
QList<MediaItem> readVirtualCopies(const Exiv2::XmpData& xmp, const MediaItem& master) noexcept;
constexpr int kMaxVirtualCopies = 1000;

// The stored form of an edit as the history loader takes it: the history bytes, the current
// parameters as JSON text, and whether the steps may stay unparsed (flag).
MediaParamsHistory::Serialized makeSerializedParamsHistory(const QVariant& history, const QVariant& params, int flag);
// Installs history as the item's edit and lets the item refresh what depends on it (the crop).
void setItemParamsHistory(MediaItem& item, const MediaParamsHistory& history);

// Store a camera fact of an image item as text and return the previous text; other items
// are left alone and give an empty text.
QVariant setExposureTimeProperty(const MediaItem& item, const QVariant& value);
QVariant setCameraSerialProperty(const MediaItem& item, const QVariant& value);
QVariant setLensNameProperty(const MediaItem& item, const QVariant& value);
