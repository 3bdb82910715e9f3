#pragma once

// The red, green and blue histograms of an image as the histogram panel reads them: per channel
// (1 red, 2 green, 3 blue) a list of bin counts and its largest count, and whether the analysed
// image was made from a thumbnail. A value type; copies share the tables until written.

#include <cstdint>

#include <QHash>
#include <QMetaType>
#include <QVector>

class HistogramData
{
public:
    using Bins = QVector<uint64_t>;

    // The channel's counts; empty when the channel is absent.
    Bins histogram(int channel) const;
    // The channel's largest count; 0 when absent.
    uint64_t maximum(int channel) const;
    // Mean and population deviation of the channel's non-zero bins; 0 and 0 when there are none.
    void meanAndDeviation(int channel, double& mean, double& deviation) const;
    // The common length of channels 1, 2 and 3; 0 unless all three are there with one length.
    int binCount() const;
    bool fromThumbnail() const { return thumbnail; }
    void setFromThumbnail(bool value) { thumbnail = value; }

    void setHistogram(int channel, const Bins& counts);
    // Adds other's counts channel by channel; a channel only in other is copied. A channel whose
    // lists differ in length is refused (logged) and left as it was.
    void add(const HistogramData& other);
    void clear();

    // The two tables as a whole, for the pipeline to hand its result over.
    const QHash<int, Bins>& binTable() const { return bins; }
    const QHash<int, uint64_t>& maximumTable() const { return maxima; }
    void setTables(const QHash<int, Bins>& newBins, const QHash<int, uint64_t>& newMaxima);

private:
    QHash<int, Bins> bins;
    QHash<int, uint64_t> maxima;
    bool thumbnail = false;
};

Q_DECLARE_METATYPE(HistogramData)

// Registers the type under "HistogramData" for variants and queued signals; any thread, once.
int registerHistogramDataType();
