#pragma once

#include <array>

// A linear colour transfer between two colour distributions given by their 3 x 3 covariance
// matrices: the closed-form linear Monge-Kantorovich map T with T A T = B. Matrices are
// row-major doubles that map column vectors.
typedef std::array<double, 9> ColourMatrix3;

// Strengthens the diagonal of a nearly singular A (|det| / m^3 < 0.0001), then the core map.
ColourMatrix3 colourTransferMatrix(const ColourMatrix3& a, const ColourMatrix3& b);
// T = A^-1/2 (A^1/2 B A^1/2)^1/2 A^-1/2.
ColourMatrix3 colourTransferCore(const ColourMatrix3& a, const ColourMatrix3& b);

// Cyclic Jacobi rotations on the symmetric n x n matrix m (row-major, n*n entries). Writes the
// eigenvalues in descending order (the later index first on ties) and the eigenvectors, one per
// column of vectors; returns the number of rotations. After 50 sweeps it prints "Too many
// iterations in routine jacobi" and returns the values unsorted.
unsigned jacobiEigen(const double* m, int n, double* eigenvalues, double* vectors);

// V diag(sqrt|l0|, sqrt|l1|, sqrt|l2|) V^T for eigenvectors by column.
ColourMatrix3 symmetricSquareRoot(const ColourMatrix3& v, const std::array<double, 3>& lambda);
