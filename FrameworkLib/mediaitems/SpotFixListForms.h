#pragma once

#include <QByteArray>
#include <QJsonArray>

#include "FrameworkLib/mediaitems/SpotFixInfo.h"

// The byte and JSON forms of a spot list, as edit-parameter hashing and documents use them.
QByteArray spotFixInfoListBytes(const SpotFixInfoList& list);
SpotFixInfoList spotFixInfoListFromJson(const QJsonArray& array);
QJsonArray spotFixInfoListToJson(const SpotFixInfoList& list);
