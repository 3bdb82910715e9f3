#pragma once

#include "kslib/KSVector.h"

class IntRect;

// Where a ray from the rect's centre along v enters the rect, a tenth of v inward.
Vector2<double> Rect_Entry(const IntRect& r, const Vector2<double>& v, Vector2<double>* out = nullptr);

bool IsPowerOf2(int n);
// Index of the highest set bit; -1 for n <= 0.
int Log2Floor(int n);
int Log2Ceil(int n);
// For 1 <= n <= 2^30.
int NearestPowerOf2Lower(int n);
int NearestPowerOf2Higher(int n);

// Remainders in [0, b): the double form never returns more than b - 1e-6.
double Positive_Mod(double a, double b);
float Positive_fMod(float a, float b);
int Positive_iMod(int a, int b);

// The size L / c nearest to s for a whole count c of at least m.
double FitInTile(double length, double size, int leastCount);

// Floor of the square root for every n >= 0 (46340 for 2^31 - 1); 0 for n < 0.
int Sqrt_Int32(int n);

// a x^2 + b x + c = 0: number of roots (0, 1 or 2), -1 when a and b are both zero.
int SolveQuadratic(double a, double b, double c, double& r1, double& r2);

// Eight equations, each row holding eight coefficients and the right-hand side. On success
// the ninth column holds the solution; false (matrix half reduced) for a singular system.
bool SolveLinear8(double m[8][9]);
