#include "FrameworkLib/raw/ColourTransfer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

ColourMatrix3 multiply(const ColourMatrix3& a, const ColourMatrix3& b)
{
    ColourMatrix3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0.0;
            for (int k = 0; k < 3; ++k)
                s += a[size_t(i * 3 + k)] * b[size_t(k * 3 + j)];
            r[size_t(i * 3 + j)] = s;
        }
    return r;
}

// V diag(f(l)) V^T.
template <typename F> ColourMatrix3 spectral(const ColourMatrix3& v, const std::array<double, 3>& lambda, F f)
{
    ColourMatrix3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0.0;
            for (int k = 0; k < 3; ++k)
                s += v[size_t(i * 3 + k)] * f(lambda[size_t(k)]) * v[size_t(j * 3 + k)];
            r[size_t(i * 3 + j)] = s;
        }
    return r;
}

void eigen3(const ColourMatrix3& m, std::array<double, 3>& lambda, ColourMatrix3& v)
{
    jacobiEigen(m.data(), 3, lambda.data(), v.data());
}

} // namespace

unsigned jacobiEigen(const double* input, int n, double* d, double* v)
{
    const size_t nn = size_t(n);
    std::vector<double> a(input, input + nn * nn);
    std::vector<double> b(nn), z(nn, 0.0);
    for (size_t i = 0; i < nn; ++i) {
        for (size_t j = 0; j < nn; ++j)
            v[i * nn + j] = i == j ? 1.0 : 0.0;
        b[i] = d[i] = a[i * nn + i];
    }
    const auto rotate = [](double* x, double* y, double s, double tau) {
        const double g = *x, h = *y;
        *x = g - s * (h + g * tau);
        *y = h + s * (g - h * tau);
    };
    unsigned rotations = 0;
    for (int sweep = 1; sweep <= 50; ++sweep) {
        double sm = 0.0;
        for (size_t p = 0; p + 1 < nn; ++p)
            for (size_t q = p + 1; q < nn; ++q)
                sm += std::fabs(a[p * nn + q]);
        if (sm == 0.0) {
            // Selection sort, the later index first among equal values.
            for (size_t j = 0; j + 1 < nn; ++j) {
                size_t k = j;
                for (size_t i = j + 1; i < nn; ++i)
                    if (d[i] >= d[k])
                        k = i;
                if (k != j) {
                    std::swap(d[j], d[k]);
                    for (size_t r = 0; r < nn; ++r)
                        std::swap(v[r * nn + j], v[r * nn + k]);
                }
            }
            return rotations;
        }
        const double threshold = sweep < 4 ? 0.2 * sm / double(n * n) : 0.0;
        for (size_t p = 0; p + 1 < nn; ++p)
            for (size_t q = p + 1; q < nn; ++q) {
                double& apq = a[p * nn + q];
                const double g = 100.0 * std::fabs(apq);
                if (sweep > 4 && g <= 0.0001 * std::fabs(d[p]) && g <= 0.0001 * std::fabs(d[q])) {
                    apq = 0.0;
                    continue;
                }
                if (std::fabs(apq) <= threshold)
                    continue;
                double h = d[q] - d[p];
                double t;
                if (g <= 0.0001 * std::fabs(h)) {
                    t = apq / h;
                } else {
                    const double theta = 0.5 * h / apq;
                    t = 1.0 / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                    if (theta < 0.0)
                        t = -t;
                }
                const double c = 1.0 / std::sqrt(t * t + 1.0);
                const double s = t * c;
                const double tau = s / (1.0 + c);
                h = t * apq;
                z[p] -= h;
                z[q] += h;
                d[p] -= h;
                d[q] += h;
                apq = 0.0;
                for (size_t j = 0; j < p; ++j)
                    rotate(&a[j * nn + p], &a[j * nn + q], s, tau);
                for (size_t j = p + 1; j < q; ++j)
                    rotate(&a[p * nn + j], &a[j * nn + q], s, tau);
                for (size_t j = q + 1; j < nn; ++j)
                    rotate(&a[p * nn + j], &a[q * nn + j], s, tau);
                for (size_t j = 0; j < nn; ++j)
                    rotate(&v[j * nn + p], &v[j * nn + q], s, tau);
                ++rotations;
            }
        for (size_t p = 0; p < nn; ++p) {
            b[p] += z[p];
            d[p] = b[p];
            z[p] = 0.0;
        }
    }
    std::printf("Too many iterations in routine jacobi\n");
    return rotations;
}

ColourMatrix3 symmetricSquareRoot(const ColourMatrix3& v, const std::array<double, 3>& lambda)
{
    return spectral(v, lambda, [](double l) { return std::sqrt(std::fabs(l)); });
}

ColourMatrix3 colourTransferCore(const ColourMatrix3& a, const ColourMatrix3& b)
{
    std::array<double, 3> lambda{};
    ColourMatrix3 v{};
    eigen3(a, lambda, v);
    const ColourMatrix3 root = symmetricSquareRoot(v, lambda);
    const ColourMatrix3 inverseRoot = spectral(v, lambda, [](double l) { return 1.0 / std::sqrt(std::fabs(l)); });
    const ColourMatrix3 c = multiply(multiply(root, b), root);
    std::array<double, 3> mu{};
    ColourMatrix3 w{};
    eigen3(c, mu, w);
    const ColourMatrix3 q = symmetricSquareRoot(w, mu);
    return multiply(multiply(inverseRoot, q), inverseRoot);
}

ColourMatrix3 colourTransferMatrix(const ColourMatrix3& input, const ColourMatrix3& b)
{
    ColourMatrix3 a = input;
    const double det
        = a[0] * (a[4] * a[8] - a[5] * a[7]) - a[1] * (a[3] * a[8] - a[5] * a[6]) + a[2] * (a[3] * a[7] - a[4] * a[6]);
    const double m = (std::fabs(a[0]) + std::fabs(a[4]) + std::fabs(a[8])) / 3.0 + 0.1;
    if (std::fabs(det) / (m * m * m) < 0.0001) {
        // Nearly singular: raise each diagonal entry to 1.1 times its row's largest other entry.
        const auto raise = [&](int d, int o1, int o2) {
            const double candidate = 1.1 * std::max(std::fabs(a[size_t(o1)]), std::fabs(a[size_t(o2)]));
            if (candidate > a[size_t(d)])
                a[size_t(d)] = candidate;
        };
        raise(0, 1, 2);
        raise(4, 3, 5);
        raise(8, 6, 7);
    }
    return colourTransferCore(a, b);
}
