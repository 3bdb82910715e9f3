#pragma once

#include <array>
#include <cstdint>

// A camera's colour response in single precision: colour matrices (XYZ to camera) under two
// calibration illuminants, optional forward matrices (camera to XYZ D50), interpolation between
// them by inverse colour temperature, Bradford white mapping, and temperature and tint by
// Robertson's method. Film, white-balance and raw develop code build one per call.
//
// Matrices are row-major and map column vectors (out = M * in). Nothing is reported: a singular
// matrix or a zero camera white gives infinities or NaNs in the results, which callers that feed
// user data must check; the chromaticity clamps keep extreme white points finite.
class CameraColorModel
{
public:
    typedef std::array<std::array<float, 3>, 3> Matrix3x3;
    typedef std::array<std::array<float, 3>, 4> Matrix4x3;
    typedef std::array<std::array<float, 4>, 3> Matrix3x4;
    typedef std::array<std::array<float, 4>, 4> Matrix4x4;
    typedef std::array<float, 2> XY;
    typedef std::array<float, 4> Neutral;

    // The camera data the model is built from. Colour matrices: row = camera channel, column = X, Y,
    // Z (row 3 zero for three channels); forward matrices: row = X, Y, Z, column = channel.
    struct Input
    {
        int32_t channels = 3;
        float temperature1 = 0.0f;
        float temperature2 = 0.0f;
        Matrix4x3 colorMatrix1 = {};
        Matrix4x3 colorMatrix2 = {};
        Matrix3x4 forwardMatrix1 = {};
        Matrix3x4 forwardMatrix2 = {};
        uint8_t unused = 0;
        uint8_t hasForwardMatrix = 0;
    };

    struct TemperatureTint
    {
        float temperature = 0.0f;
        float tint = 0.0f;
    };

    struct XyzToCamera
    {
        Matrix4x3 colorMatrix = {};
        Matrix3x4 forwardMatrix = {};
        // Share of illuminant 1 in the blend (1 = illuminant 1 alone, 0 = illuminant 2 alone).
        float weight = 1.0f;
    };

    explicit CameraColorModel(const Input& input);

    // Scales the matrix so that the camera's largest response to XYZ (1, 1, 1) is 1, unless it is
    // already within 1 %.
    static void normalizeColorMatrix(Matrix4x3& matrix);
    TemperatureTint xyToTemperatureTint(const XY& xy) const;
    XyzToCamera findXyzToCamera(const XY& xy) const;
    // Takes XYZ relative to white1 to XYZ relative to white2.
    static Matrix3x3 mapWhiteMatrix(const XY& white1, const XY& white2);
    void setWhiteXY(const XY& xy);
    // The white whose camera white is the neutral (fixed-point iteration, at most 30 passes).
    XY neutralToXY(const Neutral& neutral) const;

    // (A^T A)^-1 A^T over the first n rows of A; for n = 3 the fourth column is 0. Gauss-Jordan
    // without pivoting, which suffices for the symmetric positive-definite A^T A of a full-rank A.
    static Matrix3x4 pseudoInverse(const Matrix4x3& a, int n);
    static Matrix3x4 multiply3x4by4x4(const Matrix3x4& a, const Matrix4x4& b);
    static Matrix3x3 multiply3x4by4x3(const Matrix3x4& a, const Matrix4x3& b);
    static Matrix4x3 multiply4x4by4x3(const Matrix4x4& a, const Matrix4x3& b);
    static Matrix3x4 multiply3x3by3x4(const Matrix3x3& a, const Matrix3x4& b);

    // XYZ (Y = 1) of a chromaticity, with x and y clamped so the result stays finite.
    static std::array<float, 3> xyToXyz(const XY& xy);

    int32_t channels;
    float temperature1;
    float temperature2;
    Matrix4x3 colorMatrix1;
    Matrix4x3 colorMatrix2;
    Matrix3x4 forwardMatrix1;
    Matrix3x4 forwardMatrix2;
    bool interpolate = false;
    bool hasForwardMatrix;
    XY whiteXY = {};
    Neutral cameraWhite = {};
    Matrix3x4 cameraToPcs = {};
    Matrix4x3 pcsToCamera = {};
    Matrix3x4 reductionMatrix = {};
    XY pcsWhiteXY = {};
    // D55; kept beside the connection-space white, no operation reads it.
    XY secondWhiteXY = {};
    // Robertson's isotemperature lines: mired, u, v, slope (CIE 1960 uv).
    std::array<std::array<float, 4>, 31> temperatureTable = {};
    float tintScale = 0.0f;
};
