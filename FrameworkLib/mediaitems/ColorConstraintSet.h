#pragma once

#include "FrameworkLib/mediaitems/TrapazoidPoints.h"

#include <QJsonArray>
#include <QMap>
#include <QString>

#include <memory>

// One colour range of a mask: a hue, a chroma and a lightness curve.
class LCHpod
{
public:
    LCHpod() = default;

    // Copies the curves' data as they are, without validating them again.
    void setCurves(const LumPoints& lum, const SatPoints& sat, const HuePoints& hue);

    // Pods compare by their twelve points only.
    bool operator==(const LCHpod& o) const;
    bool operator!=(const LCHpod& o) const { return !(*this == o); }

    HuePoints hue;
    SatPoints sat;
    LumPoints lum;
};

// The colour constraints of a mask: sensitivity, feathering and the colour-range pods by
// key. Pods placed in a set are never changed in place (render threads may hold them);
// an edit replaces the shared pod by a new one.
class ColorConstraintSet
{
public:
    using PodMap = QMap<int, std::shared_ptr<const LCHpod>>;

    double sensitivity() const { return sensitivity_; }
    double feathering() const { return feathering_; }
    void setSensitivity(double v) { sensitivity_ = clampSetting(v); }
    void setFeathering(double v) { feathering_ = clampSetting(v); }

    const PodMap& pods() const { return pods_; }
    int nextKey() const { return nextKey_; }
    void setNextKey(int key) { nextKey_ = key; }

    // Empties the set; the next key stays.
    void clear();
    // Replaces the pod under key by a copy of pod; nothing when the key is absent.
    void replacePod(int key, const LCHpod& pod);
    // The key of an equal pod, or the pod stored under the next key.
    int addPod(const LCHpod& pod);
    // A copy of the pod under key, or the default pod.
    LCHpod pod(int key) const;
    // The colour range a mask is weighted by: the one pod, whatever key the tool gave
    // it; none for an empty set or for several pods.
    std::shared_ptr<const LCHpod> solePod() const;

    // Holds a pod or a non-zero setting, so that the mask text carries the set.
    bool isInUse() const;
    // Same values and the same shared pods under the same keys.
    bool sameAs(const ColorConstraintSet& o) const;

    QString toString() const;
    // Adds the pods of the text to the set; false for a malformed text.
    bool fromJson(const QJsonArray& array);

private:
    static double clampSetting(double v);

    double sensitivity_ = 0.0;
    double feathering_ = 0.0;
    PodMap pods_;
    int nextKey_ = 1;
};
