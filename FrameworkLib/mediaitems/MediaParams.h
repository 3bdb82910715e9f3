#pragma once

#include <QMap>
#include <QVariant>

// Least form of the edit parameters until the layered parameters land: one
// layer of values by four-character key.
class MediaParams
{
public:
    QVariant value(int key) const { return values_.value(key); }
    QVariant valueInLayer(int key, int) const { return values_.value(key); }
    void setValue(int key, const QVariant& v) { values_[key] = v; }
    bool remove(int key) { return values_.remove(key) > 0; }

private:
    QMap<int, QVariant> values_;
};
