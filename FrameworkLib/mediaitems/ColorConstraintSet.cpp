#include "FrameworkLib/mediaitems/ColorConstraintSet.h"

#include "FrameworkLib/mediaitems/MaskNumbers.h"

#include <cmath>

void LCHpod::setCurves(const LumPoints& l, const SatPoints& s, const HuePoints& h)
{
    lum = l;
    sat = s;
    hue = h;
}

bool LCHpod::operator==(const LCHpod& o) const
{
    for (int i = 0; i < 4; ++i)
        if (hue.point(i) != o.hue.point(i) || sat.point(i) != o.sat.point(i) || lum.point(i) != o.lum.point(i))
            return false;
    return true;
}

double ColorConstraintSet::clampSetting(double v)
{
    if (std::isnan(v))
        return 0.0;
    return v < 0.0 ? 0.0 : v > 10.0 ? 10.0 : v;
}

void ColorConstraintSet::clear()
{
    sensitivity_ = 0.0;
    feathering_ = 0.0;
    pods_.clear();
}

void ColorConstraintSet::replacePod(int key, const LCHpod& pod)
{
    auto it = pods_.find(key);
    if (it != pods_.end())
        it.value() = std::make_shared<const LCHpod>(pod);
}

int ColorConstraintSet::addPod(const LCHpod& pod)
{
    for (auto it = pods_.cbegin(); it != pods_.cend(); ++it)
        if (*it.value() == pod)
            return it.key();
    const int key = nextKey_++;
    pods_.insert(key, std::make_shared<const LCHpod>(pod));
    return key;
}

LCHpod ColorConstraintSet::pod(int key) const
{
    const auto it = pods_.constFind(key);
    return it == pods_.cend() ? LCHpod() : *it.value();
}

std::shared_ptr<const LCHpod> ColorConstraintSet::solePod() const
{
    return pods_.size() == 1 ? pods_.first() : nullptr;
}

bool ColorConstraintSet::isInUse() const
{
    return !pods_.isEmpty() || sensitivity_ != 0.0 || feathering_ != 0.0;
}

bool ColorConstraintSet::sameAs(const ColorConstraintSet& o) const
{
    if (sensitivity_ != o.sensitivity_ || feathering_ != o.feathering_ || pods_.size() != o.pods_.size())
        return false;
    for (auto a = pods_.cbegin(), b = o.pods_.cbegin(); a != pods_.cend(); ++a, ++b)
        if (a.key() != b.key() || a.value() != b.value())
            return false;
    return true;
}

QString ColorConstraintSet::toString() const
{
    if (!isInUse())
        return QStringLiteral("[]");
    QString text = QStringLiteral("[%1,").arg(pods_.size());
    for (auto it = pods_.cbegin(); it != pods_.cend(); ++it) {
        const LCHpod& p = *it.value();
        text += QLatin1Char('[') + QString::number(it.key());
        // Lightness is written before chroma, the order the stored form has always had.
        for (const TrapazoidPoints* curve :
             {static_cast<const TrapazoidPoints*>(&p.hue), static_cast<const TrapazoidPoints*>(&p.lum),
              static_cast<const TrapazoidPoints*>(&p.sat)})
            for (int i = 0; i < 4; ++i)
                text += QStringLiteral(",%1").arg(double(curve->point(i)));
        text += QStringLiteral("],");
    }
    text += QStringLiteral("%1,%2]").arg(sensitivity_).arg(feathering_);
    return text;
}

bool ColorConstraintSet::fromJson(const QJsonArray& array)
{
    if (array.size() < 2)
        return false;
    const int n = array.at(0).toInt(0);
    if (n < 0 || array.size() <= n) {
        clear();
        return false;
    }
    bool ok = true;
    for (int i = 1; i <= n; ++i) {
        const QJsonArray item = array.at(i).toArray();
        if (item.size() != 13)
            continue;
        const int key = item.at(0).toInt(0);
        if (key == 0) {
            ok = false;
            continue;
        }
        auto number = [&item](int k) { return MaskNumbers::finiteFloat(item.at(k), 0.0f); };
        auto pod = std::make_shared<LCHpod>();
        pod->hue.setPoints(number(1), number(2), number(3), number(4));
        pod->lum.setPoints(number(5), number(6), number(7), number(8));
        pod->sat.setPoints(number(9), number(10), number(11), number(12));
        pods_.insert(key, std::move(pod));
    }
    if (array.size() == n + 3) {
        setSensitivity(MaskNumbers::finiteDouble(array.at(n + 1), 0.0));
        setFeathering(MaskNumbers::finiteDouble(array.at(n + 2), 0.0));
    }
    if (!ok)
        clear();
    return ok;
}
