#include "FrameworkLib/lenscorrection/FixedLensTable.h"

#include <cmath>
#include <limits>

namespace {

FixedLensRecord calibrationRow(const char* name, float focal, float crop, int width, int height, float f, float k0,
                               float k1, float k2, float k3)
{
    FixedLensRecord r;
    r.name = QString::fromLatin1(name);
    r.model.calibrationFocal = focal;
    r.model.reserved = crop;
    r.model.calibrationWidth = width;
    r.model.calibrationHeight = height;
    r.model.focalX = r.model.focalY = f;
    r.model.centreX = r.model.centreY = 0.5f;
    r.model.k = {{k0, k1, k2, k3}};
    r.model.modelScale = 1;
    r.model.modelKind = 1;
    return r;
}

FixedLensDistortion distortionRow(const char* name, float focal, float crop, float a, float b, float c, int kind)
{
    FixedLensDistortion d;
    d.name = QString::fromLatin1(name);
    d.model.focalLength = focal;
    d.model.cropFactor = crop;
    d.model.c1 = a;
    d.model.c2 = b;
    d.model.c3 = c;
    d.model.kind = kind;
    return d;
}

// The control points of the one camera that carries them, in pixels.
const FixedLensPoint kControlPointsA[10] = {{350, 843},   {347, 2847}, {4400, 1061}, {4421, 2863}, {2923, 665},
                                            {2972, 3110}, {339, 2184}, {4344, 2151}, {2148, 1379}, {2232, 2700}};
const FixedLensPoint kControlPointsB[10] = {{260, 797},   {236, 2899}, {4487, 1024}, {4550, 2928}, {2889, 702},
                                            {2953, 3081}, {275, 2192}, {4406, 2164}, {2153, 1398}, {2227, 2643}};

bool containsAny(const QString& key, std::initializer_list<const char*> names)
{
    for (const char* n : names) {
        if (key.contains(QLatin1String(n), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// The records of one name around a focal length: the nearest (first on ties), the largest at or
// below it and the smallest above it.
template <typename Row, typename Focal> struct Neighbours
{
    const Row* nearest = nullptr;
    const Row* below = nullptr;
    const Row* above = nullptr;
    float distance = std::numeric_limits<float>::infinity();

    void scan(const QVector<Row>& rows, const QString& key, const QString& lens, float focal, Focal focalOf)
    {
        for (const Row& row : rows) {
            if (row.name.compare(key, Qt::CaseInsensitive) != 0 && row.name.compare(lens, Qt::CaseInsensitive) != 0)
                continue;
            const float f = focalOf(row);
            const float d = std::abs(focal - f);
            if (!nearest || d < distance) {
                nearest = &row;
                distance = d;
            }
            if (f <= focal && (!below || f > focalOf(*below)))
                below = &row;
            if (f > focal && (!above || f < focalOf(*above)))
                above = &row;
        }
    }
};

float mix(float wb, float b, float wa, float a)
{
    return wb * b + wa * a;
}

} // namespace

const FixedLensTables& shippedFixedLensTables()
{
    // Only the rows whose values are known; every other key has none.
    static const FixedLensTables tables = [] {
        FixedLensTables t;
        t.calibrations = {
            calibrationRow("Sony DSC-RX100", 10.4f, 2.6923f, 5504, 3672, 0.784254f, 1.0f, -0.24f, 0, 0),
            calibrationRow("Nikkor 35mm f/1.4", 35.0f, 1.0f, 6080, 4044, 1.016561f, 1.0f, -0.123165f, 0.138822f,
                           -0.041929f),
            calibrationRow("Fujifilm XF18-55mmF2.8-4", 18.0f, 1.5f, 4936, 3296, 0.75f, 1.027646f, -0.10174f, 0.03403f,
                           0.000935f),
        };
        t.distortions = {
            distortionRow("Canon PowerShot G16", 6.1f, 4.65f, 0.022578f, -0.081031f, 0.011077f, 4),
            distortionRow("Nikon F AF 1.0 24-85mm", 40.0f, 1.0f, 0, 0, 0, 0),
            distortionRow("Samsung 30mmF2", 30.0f, 1.54f, -0.00596f, 0, 0, 1),
        };
        return t;
    }();
    return tables;
}

QString resolveFixedLensKey(const QString& make, const QString& model, const QString& lens, float focal)
{
    const QString key = QStringLiteral("%1 %2").arg(make, model);
    if (containsAny(key, {"Nikon 1 J", "Nikon 1 V", "Nikon 1 S"}))
        return QStringLiteral("Nikon CX");
    // Any lens at 35 mm without a lens name of its own is taken for the 35 mm Nikkor only on
    // a camera of that maker; on others it would borrow a stranger's calibration.
    if (lens.contains(QLatin1String("Nikkor 35mm f/1.4G ED"))
        || (!lens.contains(QLatin1String("Nikkor")) && focal == 35.0f && containsAny(key, {"Nikon"})))
        return QStringLiteral("Nikkor 35mm f/1.4");
    if (lens.contains(QLatin1String("Nikkor 28-70mm f/2.8")))
        return QStringLiteral("Nikkor 28-70mm f/2.8");
    if (lens.contains(QLatin1String("Nikkor 24-70mm f/2.8")))
        return QStringLiteral("Nikkor 24-70mm f/2.8G ED");
    if (containsAny(key, {"Nikon D600", "Nikon D610", "Nikon D700", "Nikon D800"}))
        return QStringLiteral("Nikon F AF 1.0 24-85mm");
    if (containsAny(key,
                    {"Nikon D3000", "Nikon D3100", "Nikon D3200", "Nikon D3300", "Nikon D5000", "Nikon D5100",
                     "Nikon D5200", "Nikon D5300", "Nikon D7000", "Nikon D7100"}))
        return QStringLiteral("Nikon F AF 1.5 18-55mm");
    if (containsAny(key, {"Nikon COOLPIX P6000", "Nikon COOLPIX P7000", "Nikon COOLPIX P7100", "Nikon COOLPIX P7800"}))
        return QStringLiteral("Nikon Generic 4.6 6-42.6mm");
    if (containsAny(key, {"Fujifilm X-T1", "Fujifilm X-E1", "Fujifilm X-E2"}))
        return QStringLiteral("Fujifilm XF18-55mmF2.8-4");
    if (containsAny(key, {"Fujifilm X-A1", "Fujifilm X-M1"}))
        return QStringLiteral("Fujifilm XC16-50mmF3.5-5.6");
    // The control-point camera (within 3 mm of 4.3) is answered before the key is used.
    if (containsAny(key, {"Olympus E-PL5", "Olympus E-P5"}))
        return QStringLiteral("Olympus M.14-42mmF3.5-5.6 II");
    if (containsAny(key, {"Olympus E-PL1"}))
        return QStringLiteral("Olympus M.14-42mmF3.5-5.6 L");
    if (containsAny(key, {"Olympus E-M10", "OLYMPUS IMAGING CORP. E-M10"}))
        return QStringLiteral("Olympus M.14-42mmF3.5-5.6 L");
    if (containsAny(key, {"Samsung NX100", "Samsung NX1000", "Samsung NX2000"}))
        return QStringLiteral("Samsung 20-50mmF3.5-5.6");
    if (containsAny(
            key,
            {"Samsung NX20", "Samsung NX30", "Samsung NX200", "Samsung NX210", "Samsung NX300", "Samsung EK-GN120"}))
        return QStringLiteral("Samsung 18-55mmF3.5-5.6");
    if (containsAny(key, {"Samsung NX10"}))
        return QStringLiteral("Samsung 30mmF2");
    if (containsAny(key, {"Canon PowerShot S120", "Canon PowerShot S110", "Canon PowerShot S100"}))
        return QStringLiteral("Canon PowerShot S120");
    if (containsAny(key, {"Canon PowerShot G15"}))
        return QStringLiteral("Canon PowerShot G16");
    if (containsAny(key, {"Pentax Q10", "Pentax Q7"}))
        return QStringLiteral("Pentax Q02 5-15mm F2.8-4.5");
    if (containsAny(key, {"Pentax Q"}))
        return QStringLiteral("Pentax Q01 8.5mmF1.9");
    // Kept as written, though no table row carries this name: the K-3 finds nothing.
    if (containsAny(key, {"Pentax K-3"}) && !containsAny(key, {"Pentax K-3 II"}))
        return QStringLiteral("smc PENTAX-DA 18-135mm F3.5-5.6 ED AL");
    if (containsAny(key, {"Pentax MX-1"}))
        return QStringLiteral("PENTAX 6.0-24mm F1.8-2.5");
    return key;
}

int lookupFixedLensCalibration(const FixedLensQuery& query, const QString& make, const QString& model,
                               LensCameraModel& calibration, LensPolynomialModel& distortion,
                               QVector<FixedLensPoint>& firstPoints, float focal, QVector<FixedLensPoint>& secondPoints,
                               const FixedLensTables& tables)
{
    const float f = focal > 0 ? focal : (query.focalLength > 0 ? query.focalLength : 0.0f);
    if (!(f > 0))
        return FixedLensNothing;
    const QString built = QStringLiteral("%1 %2").arg(make, model);
    if (built.contains(QLatin1String("Panasonic"), Qt::CaseInsensitive))
        return FixedLensNothing;
    if (built.contains(QLatin1String("Fujifilm S1"), Qt::CaseInsensitive) && std::abs(f - 4.3f) <= 3.0f) {
        firstPoints = QVector<FixedLensPoint>(std::begin(kControlPointsA), std::end(kControlPointsA));
        secondPoints = QVector<FixedLensPoint>(std::begin(kControlPointsB), std::end(kControlPointsB));
        distortion.focalLength = 4.3f;
        distortion.kind = 4;
        return FixedLensControlPoints;
    }
    const QString key = resolveFixedLensKey(make, model, query.lens, f);

    Neighbours<FixedLensRecord, float (*)(const FixedLensRecord&)> cal;
    cal.scan(tables.calibrations, key, query.lens, f,
             [](const FixedLensRecord& r) { return r.model.calibrationFocal; });
    if (cal.nearest) {
        calibration = cal.nearest->model;
        if (cal.below && cal.above) {
            const LensCameraModel& b = cal.below->model;
            const LensCameraModel& a = cal.above->model;
            if (f == b.calibrationFocal) {
                calibration = b;
            } else if (f == a.calibrationFocal) {
                calibration = a;
            } else {
                const float span = a.calibrationFocal - b.calibrationFocal;
                const float wb = (a.calibrationFocal - f) / span, wa = (f - b.calibrationFocal) / span;
                calibration = b;
                calibration.calibrationFocal = f;
                calibration.focalX = mix(wb, b.focalX, wa, a.focalX);
                calibration.focalY = mix(wb, b.focalY, wa, a.focalY);
                calibration.centreX = mix(wb, b.centreX, wa, a.centreX);
                calibration.centreY = mix(wb, b.centreY, wa, a.centreY);
                for (size_t i = 0; i < 4; ++i)
                    calibration.k[i] = mix(wb, b.k[i], wa, a.k[i]);
                calibration.p1 = mix(wb, b.p1, wa, a.p1);
                calibration.p2 = mix(wb, b.p2, wa, a.p2);
                calibration.modelScale = mix(wb, b.modelScale, wa, a.modelScale);
            }
        }
        // The maker's focal scale applies to whichever record is handed out.
        if (key.contains(QLatin1String("Fujifilm XF1"), Qt::CaseInsensitive)) {
            calibration.focalX = calibration.focalY = calibration.focalY * 0.77f;
        } else if (key.contains(QLatin1String("Fujifilm"), Qt::CaseInsensitive)
                   && !key.contains(QLatin1String("Fujifilm XQ1"), Qt::CaseInsensitive)) {
            calibration.focalX = calibration.focalY = calibration.focalY * 0.70710677f;
        }
    }

    const bool equivalentFocal = key.contains(QLatin1String("Samsung WB2000"), Qt::CaseInsensitive);
    using DistortionFocal = float (*)(const FixedLensDistortion&);
    const DistortionFocal plainFocal = [](const FixedLensDistortion& d) { return d.model.focalLength; };
    const DistortionFocal cropFocal
        = [](const FixedLensDistortion& d) { return d.model.focalLength / d.model.cropFactor; };
    const DistortionFocal focalOf = equivalentFocal ? cropFocal : plainFocal;
    Neighbours<FixedLensDistortion, DistortionFocal> dis;
    dis.scan(tables.distortions, key, query.lens, f, focalOf);
    if (dis.nearest) {
        distortion = dis.nearest->model;
        if (dis.below && dis.above) {
            const float fb = focalOf(*dis.below), fa = focalOf(*dis.above);
            if (f == fb) {
                distortion = dis.below->model;
            } else if (f == fa) {
                distortion = dis.above->model;
            } else {
                const float wb = (fa - f) / (fa - fb), wa = (f - fb) / (fa - fb);
                const LensPolynomialModel& b = dis.below->model;
                const LensPolynomialModel& a = dis.above->model;
                distortion = b;
                distortion.focalLength = f;
                distortion.c1 = mix(wb, b.c1, wa, a.c1);
                distortion.c2 = mix(wb, b.c2, wa, a.c2);
                distortion.c3 = mix(wb, b.c3, wa, a.c3);
            }
        }
    }

    if (cal.nearest && (!dis.nearest || dis.distance > cal.distance))
        return calibration.modelKind != 0 ? FixedLensCalibration : FixedLensNothing;
    if (dis.nearest)
        return distortion.kind != 0 ? FixedLensDistortionModel : FixedLensNothing;
    return FixedLensNothing;
}
