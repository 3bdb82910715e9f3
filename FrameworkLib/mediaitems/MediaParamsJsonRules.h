#pragma once

#include <QMetaType>
#include <QVariant>

#include "FrameworkLib/mediaitems/StrokeList.h"
#include "FrameworkLib/settings/ParameterKeys.h"
#include "FrameworkLib/settings/ParameterRegistry.h"

// How a document member's JSON value becomes a parameter value. Shared by the general
// reader (Qt's JSON values) and the compact reader (its own scanned values), which must
// read every document alike: Json needs toVariant() and toString() as QJsonValue has them.
namespace MediaParamsJsonRules {

// Converts a document value by the registry type of its key.
template <typename Json> QVariant valueFromJson(int key, int type, const Json& json)
{
    switch (type) {
    case QMetaType::Int: return QVariant(json.toVariant().toInt());
    case QMetaType::QString: return QVariant(json.toVariant().toString());
    case QMetaType::Double: return QVariant(json.toVariant().toDouble());
    default: break;
    }
    if (key == ParamKeys::BRst && ParameterRegistry::isListValueType(type)) {
        StrokeList strokes;
        strokes.fromString(json.toString());
        return QVariant::fromValue(strokes);
    }
    return json.toVariant();
}

// The value of a base-layer member, whose non-basic types are kept as JSON gives them.
template <typename Json> QVariant baseValueFromJson(int key, int type, const Json& json)
{
    if (type == QMetaType::Int || type == QMetaType::QString || type == QMetaType::Double)
        return valueFromJson(key, type, json);
    return json.toVariant();
}

inline QString firstMapText(const QVariant& v)
{
    const QVariantMap m = v.toMap();
    return m.isEmpty() ? QString() : m.cbegin().value().toString();
}

} // namespace MediaParamsJsonRules
