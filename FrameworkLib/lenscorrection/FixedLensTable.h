#pragma once

#include <QString>
#include <QVector>

#include <cstdint>

#include "FrameworkLib/lenscorrection/LensCorrection.h"

// One row of the built-in calibration table: a camera or lens name and the camera-model
// calibration at one focal length (the block raw development copies into its records).
struct FixedLensRecord
{
    QString name;
    LensCameraModel model;
};

// One row of the built-in distortion table: a name and a polynomial record (kind 0 none,
// 1 one coefficient, 4 three coefficients).
struct FixedLensDistortion
{
    QString name;
    LensPolynomialModel model;
};

struct FixedLensPoint
{
    float x = 0;
    float y = 0;
};

// The tables a lookup walks: the shipped ones by default, fixtures in tests.
struct FixedLensTables
{
    QVector<FixedLensRecord> calibrations;
    QVector<FixedLensDistortion> distortions;
};

// The shipped tables. Only the rows whose values are known are shipped; a camera or lens
// without rows gets no built-in correction. Built once, on first use, from any thread.
const FixedLensTables& shippedFixedLensTables();

struct FixedLensQuery
{
    QString lens;
    float focalLength = 0;
};

// What a lookup hands back: 0 nothing usable, 1 use calibration, 2 use distortion, 3 use
// distortion with the two point lists. Only the outputs it fills are written.
enum FixedLensResult : int
{
    FixedLensNothing = 0,
    FixedLensCalibration = 1,
    FixedLensDistortionModel = 2,
    FixedLensControlPoints = 3,
};

// The key the lookup resolves make, model, lens and focal length to ("Nikon CX", a lens
// name, or "<make> <model>" when no rule applies).
QString resolveFixedLensKey(const QString& make, const QString& model, const QString& lens, float focal);

int lookupFixedLensCalibration(const FixedLensQuery& query, const QString& make, const QString& model,
                               LensCameraModel& calibration, LensPolynomialModel& distortion,
                               QVector<FixedLensPoint>& firstPoints, float focal, QVector<FixedLensPoint>& secondPoints,
                               const FixedLensTables& tables = shippedFixedLensTables());
