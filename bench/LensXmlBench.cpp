// Lens-profile XML: the corpus files parsed from memory, the single-record write and read
// of every lens, and the calibration lookup at three points per lens. Each figure is the
// median of three runs. bench/LensXmlBench.sh runs the same work through the peer.
// Usage: LensXmlBench [lensfun data folder]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <QDir>
#include <QFile>

#include "FrameworkLib/lensprofiles/LensProfileXml.h"
#include "FrameworkLib/util/XmlParseErrors.h"

namespace {

// The query points, the same in the peer.
const float points[3][3] = {{10.0f, 2.8f, 1.0f}, {35.0f, 5.6f, 10.0f}, {200.0f, 11.0f, 1000.0f}};

template <typename Work> double medianSeconds(Work work)
{
    std::vector<double> runs;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(runs.begin(), runs.end());
    return runs[1];
}

} // namespace

int main(int argc, char** argv)
{
    const QDir dir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/usr/share/lensfun/version_1"));
    std::vector<QByteArray> buffers;
    for (const QString& name : dir.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            buffers.push_back(f.readAll());
    }
    if (buffers.empty()) {
        std::fprintf(stderr, "no lens-profile files in %s\n", qPrintable(dir.path()));
        return 1;
    }

    const double load = medianSeconds([&] {
        for (const QByteArray& bytes : buffers) {
            XML::LensDatabase db;
            XmlParseErrors errors;
            if (!XML::readLensDatabaseDocument(bytes, db, errors))
                std::fprintf(stderr, "rejected a file\n");
        }
    });

    std::vector<LensProfile> profiles;
    for (const QByteArray& bytes : buffers) {
        XML::LensDatabase db;
        XmlParseErrors errors;
        XML::readLensDatabaseDocument(bytes, db, errors);
        for (auto& lens : db.lensProfiles)
            profiles.emplace_back(std::shared_ptr<const XML::Lens>(std::move(lens)), 1.0);
    }

    size_t recordBytes = 0;
    const double records = medianSeconds([&] {
        for (const LensProfile& p : profiles) {
            const QByteArray bytes = XML::lensRecordBytes(*p.lens());
            recordBytes += size_t(XML::lensFromRecordBytes(bytes) ? bytes.size() : 0);
        }
    });

    double sink = 0;
    const int repeats = 200;
    const double lookups = medianSeconds([&] {
        LensProfileModelParameters d, t, v;
        for (int r = 0; r < repeats; ++r)
            for (const LensProfile& p : profiles)
                for (const auto& q : points) {
                    p.modelParameters(d, t, v, q[0], q[1], q[2]);
                    sink += d.constants.value(0) + t.constants.value(0) + v.constants.value(0);
                }
    });

    const double calls = double(profiles.size()) * 3 * repeats;
    std::printf("files %zu, lenses %zu (checksum %g, %zu bytes)\n", buffers.size(), profiles.size(), sink, recordBytes);
    std::printf("load_ms %.3f\n", load * 1e3);
    std::printf("record_write_read_us %.3f\n", records * 1e6 / double(profiles.size()));
    std::printf("lookup_ns %.1f\n", lookups * 1e9 / calls);
    return 0;
}
