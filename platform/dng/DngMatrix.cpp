#include "platform/dng/DngMatrix.h"

#include <cmath>

#include "platform/dng/DngError.h"

namespace platform {
namespace dng {

namespace {

constexpr double kSingularLimit = 1e-10;

DngMatrix invertSquare(const DngMatrix& a)
{
    const int n = a.rows();
    DngMatrix b(n, n);
    if (n == 2) {
        const double det = a(0, 0) * a(1, 1) - a(1, 0) * a(0, 1);
        if (!(std::fabs(det) >= kSingularLimit))
            throwDngError(kDngErrorMatrixMath);
        b(0, 0) = a(1, 1) / det;
        b(0, 1) = -a(0, 1) / det;
        b(1, 0) = -a(1, 0) / det;
        b(1, 1) = a(0, 0) / det;
        return b;
    }
    if (n == 3) {
        // Diagonal matrices go through the same cofactors so that results do not depend on
        // the matrix's shape.
        const double c00 = a(1, 1) * a(2, 2) - a(2, 1) * a(1, 2);
        const double c01 = a(2, 1) * a(0, 2) - a(0, 1) * a(2, 2);
        const double c02 = a(0, 1) * a(1, 2) - a(1, 1) * a(0, 2);
        const double c10 = a(2, 0) * a(1, 2) - a(1, 0) * a(2, 2);
        const double c11 = a(0, 0) * a(2, 2) - a(2, 0) * a(0, 2);
        const double c12 = a(1, 0) * a(0, 2) - a(0, 0) * a(1, 2);
        const double c20 = a(1, 0) * a(2, 1) - a(2, 0) * a(1, 1);
        const double c21 = a(2, 0) * a(0, 1) - a(0, 0) * a(2, 1);
        const double c22 = a(0, 0) * a(1, 1) - a(1, 0) * a(0, 1);
        const double det = a(0, 0) * c00 + a(0, 1) * c10 + a(0, 2) * c20;
        if (!(std::fabs(det) >= kSingularLimit))
            throwDngError(kDngErrorMatrixMath);
        const double c[3][3] = {{c00, c01, c02}, {c10, c11, c12}, {c20, c21, c22}};
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                b(j, k) = c[j][k] / det;
        return b;
    }
    if (n == 4) {
        double w[4][8];
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) {
                w[j][k] = a(j, k);
                w[j][k + 4] = j == k ? 1.0 : 0.0;
            }
        for (int i = 0; i < 4; ++i) {
            // The pivot is chosen on the original matrix's column, as other DNG readers do,
            // so that results agree with theirs to the last bit.
            int pivot = i;
            for (int k = i + 1; k < 4; ++k)
                if (std::fabs(a(k, i)) > std::fabs(a(pivot, i)))
                    pivot = k;
            const double alpha = w[pivot][i];
            if (!(std::fabs(alpha) >= kSingularLimit))
                throwDngError(kDngErrorMatrixMath);
            for (int k = 0; k < 8; ++k) {
                const double t = w[i][k];
                w[i][k] = w[pivot][k];
                w[pivot][k] = t;
            }
            for (int k = 0; k < 8; ++k)
                w[i][k] /= alpha;
            for (int r = 0; r < 4; ++r) {
                if (r == i)
                    continue;
                const double f = w[r][i];
                for (int k = 0; k < 8; ++k)
                    w[r][k] -= f * w[i][k];
            }
        }
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                b(j, k) = w[j][k + 4];
        return b;
    }
    throwDngError(kDngErrorMatrixMath);
}

bool finite(const DngMatrix& m)
{
    for (int j = 0; j < m.rows(); ++j)
        for (int k = 0; k < m.cols(); ++k)
            if (!std::isfinite(m(j, k)))
                return false;
    return true;
}

} // namespace

double roundTo(double x, double factor)
{
    const double y = x * factor;
    const double n = y > 0 ? std::trunc(y + 0.5) : std::trunc(y - 0.5);
    return n * (1.0 / factor);
}

DngVector::DngVector(int count)
{
    if (count < 0 || count > kMaxCount)
        throwDngError(kDngErrorProgram);
    count_ = count;
}

DngVector DngVector::identity(int count)
{
    DngVector v(count);
    for (int i = 0; i < count; ++i)
        v.v_[i] = 1.0;
    return v;
}

double DngVector::maxEntry() const
{
    if (count_ == 0)
        return 0.0;
    double m = v_[0];
    for (int i = 1; i < count_; ++i)
        if (v_[i] > m)
            m = v_[i];
    return m;
}

double DngVector::minEntry() const
{
    if (count_ == 0)
        return 0.0;
    double m = v_[0];
    for (int i = 1; i < count_; ++i)
        if (v_[i] < m)
            m = v_[i];
    return m;
}

void DngVector::round(double factor)
{
    for (int i = 0; i < count_; ++i)
        v_[i] = roundTo(v_[i], factor);
}

void DngVector::scale(double s)
{
    for (int i = 0; i < count_; ++i)
        v_[i] = s * v_[i];
}

bool DngVector::operator==(const DngVector& o) const
{
    if (count_ != o.count_)
        return false;
    for (int i = 0; i < count_; ++i)
        if (v_[i] != o.v_[i])
            return false;
    return true;
}

DngMatrix::DngMatrix(int rows, int cols)
{
    if (rows < 0 || rows > kMaxSize || cols < 0 || cols > kMaxSize)
        throwDngError(kDngErrorProgram);
    rows_ = rows;
    cols_ = cols;
}

DngMatrix::DngMatrix(int rows, int cols, const double* values) : DngMatrix(rows, cols)
{
    for (int j = 0; j < rows; ++j)
        for (int k = 0; k < cols; ++k)
            m_[j][k] = values[j * cols + k];
}

DngMatrix DngMatrix::identity(int n)
{
    DngMatrix m(n, n);
    for (int i = 0; i < n; ++i)
        m.m_[i][i] = 1.0;
    return m;
}

DngMatrix DngMatrix::diagonal(const DngVector& v)
{
    DngMatrix m(v.count(), v.count());
    for (int i = 0; i < v.count(); ++i)
        m.m_[i][i] = v[i];
    return m;
}

double DngMatrix::maxEntry() const
{
    if (isEmpty())
        return 0.0;
    double m = m_[0][0];
    for (int j = 0; j < rows_; ++j)
        for (int k = 0; k < cols_; ++k)
            if (m_[j][k] > m)
                m = m_[j][k];
    return m;
}

double DngMatrix::minEntry() const
{
    if (isEmpty())
        return 0.0;
    double m = m_[0][0];
    for (int j = 0; j < rows_; ++j)
        for (int k = 0; k < cols_; ++k)
            if (m_[j][k] < m)
                m = m_[j][k];
    return m;
}

void DngMatrix::round(double factor)
{
    for (int j = 0; j < rows_; ++j)
        for (int k = 0; k < cols_; ++k)
            m_[j][k] = roundTo(m_[j][k], factor);
}

void DngMatrix::scale(double s)
{
    for (int j = 0; j < rows_; ++j)
        for (int k = 0; k < cols_; ++k)
            m_[j][k] = s * m_[j][k];
}

DngMatrix DngMatrix::transposed() const
{
    DngMatrix t(cols_, rows_);
    for (int j = 0; j < rows_; ++j)
        for (int k = 0; k < cols_; ++k)
            t.m_[k][j] = m_[j][k];
    return t;
}

bool DngMatrix::operator==(const DngMatrix& o) const
{
    if (rows_ != o.rows_ || cols_ != o.cols_)
        return false;
    for (int j = 0; j < rows_; ++j)
        for (int k = 0; k < cols_; ++k)
            if (m_[j][k] != o.m_[j][k])
                return false;
    return true;
}

DngMatrix operator*(const DngMatrix& a, const DngMatrix& b)
{
    if (a.cols() != b.rows())
        throwDngError(kDngErrorMatrixMath);
    DngMatrix p(a.rows(), b.cols());
    for (int j = 0; j < a.rows(); ++j)
        for (int k = 0; k < b.cols(); ++k) {
            double s = 0.0;
            for (int i = 0; i < a.cols(); ++i)
                s += a(j, i) * b(i, k);
            p(j, k) = s;
        }
    return p;
}

DngVector operator*(const DngMatrix& a, const DngVector& v)
{
    if (a.cols() != v.count())
        throwDngError(kDngErrorMatrixMath);
    DngVector p(a.rows());
    for (int j = 0; j < a.rows(); ++j) {
        double s = 0.0;
        for (int i = 0; i < a.cols(); ++i)
            s += a(j, i) * v[i];
        p[j] = s;
    }
    return p;
}

DngMatrix operator*(double s, const DngMatrix& a)
{
    DngMatrix p = a;
    p.scale(s);
    return p;
}

DngMatrix operator+(const DngMatrix& a, const DngMatrix& b)
{
    if (a.rows() != b.rows() || a.cols() != b.cols())
        throwDngError(kDngErrorMatrixMath);
    DngMatrix p(a.rows(), a.cols());
    for (int j = 0; j < a.rows(); ++j)
        for (int k = 0; k < a.cols(); ++k)
            p(j, k) = a(j, k) + b(j, k);
    return p;
}

DngMatrix invert(const DngMatrix& a)
{
    if (a.rows() < 2 || a.cols() < 2)
        throwDngError(kDngErrorMatrixMath);
    DngMatrix b;
    if (a.rows() == a.cols()) {
        b = invertSquare(a);
    } else {
        const DngMatrix t = a.transposed();
        b = invertSquare(t * a) * t;
    }
    // Entries too large for a double come out of a nearly singular matrix as infinities:
    // those are as unusable as a singular one.
    if (!finite(b))
        throwDngError(kDngErrorMatrixMath);
    return b;
}

DngMatrix invert(const DngMatrix& a, const DngMatrix& hint)
{
    if (a.rows() < 2 || a.cols() < 2)
        throwDngError(kDngErrorMatrixMath);
    if (a.rows() == a.cols() || hint.rows() != a.cols() || hint.cols() != a.rows())
        return invert(a);
    DngMatrix b = invertSquare(hint * a) * hint;
    if (!finite(b))
        throwDngError(kDngErrorMatrixMath);
    return b;
}

} // namespace dng
} // namespace platform
