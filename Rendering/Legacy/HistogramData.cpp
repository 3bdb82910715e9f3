#include "Rendering/Legacy/HistogramData.h"

#include <algorithm>
#include <cmath>

#include <QString>

#include "FrameworkLib/core/ApplicationLog.h"

namespace {

uint64_t largest(const HistogramData::Bins& counts)
{
    return counts.isEmpty() ? 0 : *std::max_element(counts.cbegin(), counts.cend());
}

} // namespace

HistogramData::Bins HistogramData::histogram(int channel) const
{
    return bins.value(channel);
}

uint64_t HistogramData::maximum(int channel) const
{
    return maxima.value(channel, 0);
}

void HistogramData::meanAndDeviation(int channel, double& mean, double& deviation) const
{
    mean = 0.0;
    deviation = 0.0;
    const auto found = bins.constFind(channel);
    if (found == bins.cend())
        return;
    int n = 0;
    double sum = 0.0;
    for (uint64_t count : *found)
        if (count != 0) {
            ++n;
            sum += double(count);
        }
    if (n == 0)
        return;
    mean = sum / n;
    double squares = 0.0;
    for (uint64_t count : *found)
        if (count != 0) {
            const double d = double(count) - mean;
            squares += d * d;
        }
    deviation = std::sqrt(squares / n);
}

int HistogramData::binCount() const
{
    const auto r = bins.constFind(1), g = bins.constFind(2), b = bins.constFind(3);
    if (r == bins.cend() || g == bins.cend() || b == bins.cend())
        return 0;
    if (r->size() != g->size() || g->size() != b->size())
        return 0;
    return r->size();
}

void HistogramData::setHistogram(int channel, const Bins& counts)
{
    bins.insert(channel, counts);
    maxima.insert(channel, largest(counts));
}

void HistogramData::add(const HistogramData& other)
{
    for (auto it = other.bins.cbegin(); it != other.bins.cend(); ++it) {
        const auto mine = bins.find(it.key());
        if (mine == bins.end()) {
            setHistogram(it.key(), it.value());
            continue;
        }
        if (mine->size() != it.value().size()) {
            logMessage(QStringLiteral("HistogramData::add: channel %1 has %2 bins here and %3 in the added record; "
                                      "not added")
                           .arg(it.key())
                           .arg(mine->size())
                           .arg(it.value().size()));
            continue;
        }
        uint64_t* sums = mine->data();
        const uint64_t* added = it.value().constData();
        for (int j = 0; j < mine->size(); ++j)
            sums[j] += added[j];
        maxima.insert(it.key(), largest(*mine));
    }
}

void HistogramData::clear()
{
    bins.clear();
    maxima.clear();
    thumbnail = false;
}

void HistogramData::setTables(const QHash<int, Bins>& newBins, const QHash<int, uint64_t>& newMaxima)
{
    bins = newBins;
    maxima = newMaxima;
}

int registerHistogramDataType()
{
    static const int id = qRegisterMetaType<HistogramData>("HistogramData");
    return id;
}
