#pragma once

#include <memory>
#include <vector>

// The shared default tone table and its inverse (65536 codes each), built once per process.
std::shared_ptr<const std::vector<int>> sharedForwardToneTable();
std::shared_ptr<const std::vector<int>> sharedInverseToneTable();

// The shoulder curve of a negative exposure in stops (double precision): o x for x <= 0.25
// and a quadratic shoulder above that reaches the EV's shoulder height at 1. ev is limited
// to -5..0; ev 0 returns x. whiteInput (when given) receives the input at which the curve
// reaches 1 (1 for ev >= -1). NaN counts as -5.
double evShoulderCurve(double x, double ev, double* whiteInput);

// The tone tables and scalars of one basic-panel stage: the highlight soft clip (inputs up to
// the headroom compressed into 0..1), the cube-root table and matrix of the vibrance step, the
// two output tables of the tone kernels, the shared tone curves and the white point of a
// negative EV. All tables have 65536 entries for the inputs i / 65535. Written by the stage's
// set-up on one thread, then only read by its tasks.
class BasicToneTables
{
public:
    BasicToneTables(std::shared_ptr<const std::vector<int>> forward, std::shared_ptr<const std::vector<int>> inverse);
    // With the process-wide shared tables.
    BasicToneTables();

    // Grows the two output tables and the soft-clip table to 65536 entries (never shrinks) and
    // makes the soft clip the identity.
    void prepareTables();
    // Every entry of both output tables to 1.
    void resetCurveOutputs();
    // Stores a knee strictly inside 0..1, a headroom above 1 and an offset above 0; with a
    // headroom argument above 1 and an offset argument below 1 (and headroom > knee) rebuilds
    // the soft-clip table.
    void setSoftClip(float headroom, float knee, float off);
    // x through the soft clip: unchanged when the headroom is at most 1 or the offset 1 or more;
    // 0 at or below 0 (NaN too), 1 at or above the headroom, the table between.
    float softClip(float x) const;
    void softClipFive(float values[5]) const;
    // Stores both; with |vibrance| >= 1e-6 also fills the cube-root table and the matrix.
    void setVibrance(float vibranceAmount, float saturation);
    // Sets whitePoint and whiteScale for a negative EV (both 1 for ev >= 0); returns whitePoint.
    float setWhiteFromEv(float ev);

    float vibrance = 0.0f;
    float saturationFactor = 0.0f;
    float headroom = 1.0f;
    float softClipOff = 0.0f;
    float whitePoint = 1.0f;
    float whiteScale = 1.0f;
    float vibranceMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float knee = 0.6f;
    std::vector<float> curveOutputA;
    std::vector<float> curveOutputB;
    std::vector<float> softClipTable;
    std::vector<float> cubeRootTable;
    std::shared_ptr<const std::vector<int>> forwardCurve;
    std::shared_ptr<const std::vector<int>> inverseCurve;
};
