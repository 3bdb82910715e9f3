// Lens correction of a 6000 x 4000 16-bit RGB image in memory: distortion, TCA and
// vignetting from the first lens of the lensfun data that calibrates all three, in 8 tiles
// on 8 threads, median of 3. Prints the lens and shooting values first, so that
// bench/LensCorrectBench.sh hands the same work to the peer.
// Usage: LensCorrectBench [lensfun data folder]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <QDir>
#include <QFile>

#include "FrameworkLib/lenscorrection/FixedLensTable.h"
#include "FrameworkLib/lenscorrection/LensfunCorrector.h"
#include "FrameworkLib/lensprofiles/LensProfileXml.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "FrameworkLib/util/XmlParseErrors.h"
#include "kslib/KSImage.h"

namespace {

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

std::shared_ptr<const XML::Lens> firstFullyCalibratedLens(const QDir& dir)
{
    for (const QString& name : dir.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        XML::LensDatabase db;
        XmlParseErrors errors;
        XML::readLensDatabaseDocument(f.readAll(), db, errors);
        for (auto& lens : db.lensProfiles) {
            const XML::Calibration& c = lens->calibration;
            if (lens->cropFactor > 0 && lens->type == XML::LensRectilinear
                && !c.distortionModels.ptlensDistortionForFocal.isEmpty() && !c.tcaModels.linearTCAForFocal.isEmpty()
                && !c.vignettingModels.paVignettingForFocalApertureDistance.isEmpty())
                return std::shared_ptr<const XML::Lens>(std::move(lens));
        }
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    const QDir dir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/usr/share/lensfun/version_1"));
    const auto lens = firstFullyCalibratedLens(dir);
    if (!lens) {
        std::fprintf(stderr, "no lens with distortion, TCA and vignetting in %s\n", qPrintable(dir.path()));
        return 1;
    }
    const auto key = lens->calibration.vignettingModels.paVignettingForFocalApertureDistance.firstKey();
    const float focal = float(key.focal), aperture = float(key.aperture), distance = float(key.distance);
    std::printf("maker %s\nmodel %s\ncrop %.6g\nfocal %.6g\naperture %.6g\ndistance %.6g\n", qPrintable(lens->maker),
                qPrintable(lens->model), lens->cropFactor, double(focal), double(aperture), double(distance));

    const int width = 6000, height = 4000, tiles = 8;
    const IntRect rect(0, 0, width, height);
    const PixelOrganization org(ColorModelRGB, 3, false, kColorSpaceNone);
    Image<unsigned short> source(org, rect), destination(org, rect);
    for (int y = 0; y < height; ++y) {
        unsigned short* p = source.PixelPtr(0, y);
        for (int i = 0; i < width * 3; ++i)
            p[i] = (unsigned short)((i * 37 + y * 101) % 30000);
    }

    const LensProfile profile(lens, lens->cropFactor);
    MediaParams params;
    params.setValue(paramKey("LCep"), 1);
    params.setValue(paramKey("LCec"), 1);
    // "novignetting": the geometry alone, through the corrector's path without vignetting.
    const bool withoutVignetting = argc > 2 && std::strcmp(argv[2], "novignetting") == 0;
    params.setValue(paramKey("LCev"), withoutVignetting ? 0 : 1);
    LensfunCorrector corrector;
    corrector.setProfile(&profile, focal, aperture, distance);
    corrector.configure(params, rect);

    // 4 x 2 tiles, one thread each.
    std::vector<IntRect> parts;
    for (int ty = 0; ty < 2; ++ty)
        for (int tx = 0; tx < tiles / 2; ++tx)
            parts.emplace_back(width * tx / (tiles / 2), height * ty / 2, width * (tx + 1) / (tiles / 2),
                               height * (ty + 1) / 2);
    const double seconds = medianSeconds([&] {
        std::vector<std::thread> threads;
        for (const IntRect& part : parts)
            threads.emplace_back([&, part] {
                Image<unsigned short> view(destination, part);
                if (withoutVignetting)
                    corrector.correctWithoutVignetting(source, view);
                else
                    corrector.correct(source, view);
            });
        for (std::thread& t : threads)
            t.join();
    });
    std::printf("correct_ms %.1f\n", seconds * 1000);

    if (withoutVignetting) {
        // The built-in fixed-lens lookup: a million questions over the shipped tables.
        LensCameraModel calibration;
        LensPolynomialModel polynomial;
        QVector<FixedLensPoint> first, second;
        const QString makes[] = {QStringLiteral("Sony"), QStringLiteral("Canon"), QStringLiteral("Nikon")};
        const QString models[] = {QStringLiteral("DSC-RX100"), QStringLiteral("PowerShot G15"), QStringLiteral("1 J3")};
        int found = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 1000000; ++i)
            found += lookupFixedLensCalibration(FixedLensQuery{QString(), 0}, makes[i % 3], models[i % 3], calibration,
                                                polynomial, first, 6.0f + float(i % 50) * 0.2f, second)
                != 0;
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::printf("lookup_ms_per_million %.1f (%d answered)\n", ms, found);
    }
    return 0;
}
