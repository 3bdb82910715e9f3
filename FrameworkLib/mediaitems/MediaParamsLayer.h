#pragma once

#include <QString>
#include <QVariant>

#include "FrameworkLib/mediaitems/ParameterValues.h"

class QDebug;
class QJsonObject;

// One adjustment layer of the edit parameters: its values by parameter key, its
// name and uuid. The same type serves as the base layer, of which only the values count.
class MediaParamsLayer
{
public:
    using Values = ParameterValues;

    MediaParamsLayer() = default; // the empty layer
    explicit MediaParamsLayer(int index); // the new layer "Layer <index + 1>"

    Values values;
    QString name;
    bool nameIsDefault = false;
    QString uuid;

    void resetName(int index);
    bool operator==(const MediaParamsLayer& o) const;
    bool operator!=(const MediaParamsLayer& o) const { return !(*this == o); }

    QVariant valueOrDefault(int key) const;
    QString displayName() const;
    bool isModified() const;
    static bool hasAdjustments(const Values& values);
    // Equal names and equal values once registry defaults stand in for missing keys.
    bool isEquivalent(const MediaParamsLayer& other) const;

    void writeAttributes(QJsonObject& object) const;
    bool setAttribute(int key, const QVariant& value);

    static QString defaultName(int index);
};

// The key's four bytes as Latin-1 characters, most significant first, up to the first zero byte.
QString parameterKeyText(int key);
// The reverse: one to four characters of at most U+00FF each; anything else is no key (0).
int parameterKeyFromText(const QString& text);

QDebug operator<<(QDebug dbg, const MediaParamsLayer& layer);
