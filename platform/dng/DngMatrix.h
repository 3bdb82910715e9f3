#pragma once

namespace platform {
namespace dng {

// Rounds x to a multiple of 1/factor, half away from zero. It multiplies by the reciprocal
// instead of dividing, so stored values match the files other DNG software writes
// (0.8169 becomes 0.8169000000000001).
double roundTo(double x, double factor);

// A vector of at most four doubles; empty when it has no entries.
class DngVector
{
public:
    static constexpr int kMaxCount = 4;

    DngVector() = default;
    // count zeros; a count outside 0..4 is a program error.
    explicit DngVector(int count);
    // count ones.
    static DngVector identity(int count);

    int count() const { return count_; }
    bool isEmpty() const { return count_ == 0; }
    void clear() { *this = DngVector(); }
    void setIdentity(int count) { *this = identity(count); }

    double& operator[](int i) { return v_[i]; }
    double operator[](int i) const { return v_[i]; }

    // Largest and smallest entry; 0 for an empty vector.
    double maxEntry() const;
    double minEntry() const;
    // Every entry to a multiple of 1/factor.
    void round(double factor);
    // Every entry times s.
    void scale(double s);

    bool operator==(const DngVector& o) const;
    bool operator!=(const DngVector& o) const { return !(*this == o); }

private:
    int count_ = 0;
    double v_[kMaxCount] = {};
};

// A row-major matrix of at most 4 x 4 doubles that maps column vectors; empty when it
// has no rows or no columns.
class DngMatrix
{
public:
    static constexpr int kMaxSize = 4;

    DngMatrix() = default;
    // rows x cols zeros; a size outside 0..4 is a program error.
    DngMatrix(int rows, int cols);
    // Row by row from rows * cols values.
    DngMatrix(int rows, int cols, const double* values);
    static DngMatrix identity(int n);
    // The square matrix with v on its diagonal.
    static DngMatrix diagonal(const DngVector& v);

    int rows() const { return rows_; }
    int cols() const { return cols_; }
    bool isEmpty() const { return rows_ == 0 || cols_ == 0; }
    void clear() { *this = DngMatrix(); }
    void setIdentity(int n) { *this = identity(n); }

    double& operator()(int r, int c) { return m_[r][c]; }
    double operator()(int r, int c) const { return m_[r][c]; }

    double maxEntry() const;
    double minEntry() const;
    void round(double factor);
    void scale(double s);
    DngMatrix transposed() const;

    bool operator==(const DngMatrix& o) const;
    bool operator!=(const DngMatrix& o) const { return !(*this == o); }

private:
    int rows_ = 0;
    int cols_ = 0;
    double m_[kMaxSize][kMaxSize] = {};
};

// Products, sums and scaling; shapes that do not fit are a matrix-math error.
DngMatrix operator*(const DngMatrix& a, const DngMatrix& b);
DngVector operator*(const DngMatrix& a, const DngVector& v);
DngMatrix operator*(double s, const DngMatrix& a);
DngMatrix operator+(const DngMatrix& a, const DngMatrix& b);

// The inverse of a square matrix (2 x 2 and 3 x 3 by cofactors, 4 x 4 by Gauss-Jordan), the
// pseudo-inverse inverse(At * A) * At of a non-square one. A matrix smaller than 2 x 2 or a
// singular one is a matrix-math error: no infinity or NaN ever leaves here.
DngMatrix invert(const DngMatrix& a);
// With a hint H (cols x rows) a non-square A is inverted as inverse(H * A) * H; a square A or
// a hint of another shape (or an empty one) takes the plain inverse.
DngMatrix invert(const DngMatrix& a, const DngMatrix& hint);

} // namespace dng
} // namespace platform
