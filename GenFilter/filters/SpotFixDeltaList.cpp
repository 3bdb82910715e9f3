#include "GenFilter/filters/SpotFixDeltaList.h"

#include <algorithm>
#include <vector>

#include "GenFilter/filters/SpotFixGeometry.h"

namespace {

bool meets(const IntRect& a, const IntRect& b)
{
    return !a.IsEmpty() && !b.IsEmpty() && a.Overlaps(b);
}

} // namespace

void CreateDeltaList(const SpotFixInfoList& cached, const SpotFixInfoList& current, const IntRect& full,
                     SpotFixInfoList& apply, SpotFixInfoList& erase, bool& same, bool& partial)
{
    using SpotFixGeometry::SpotRects;
    const int m = cached.size(), n = current.size();
    const int common = std::min(m, n);
    std::vector<char> changed(static_cast<size_t>(m), 0);
    int count = 0;
    for (int i = 0; i < m; ++i) {
        if (i >= n || cached.at(i) != current.at(i)) {
            changed[size_t(i)] = 1;
            ++count;
        }
    }

    if (count == 0) {
        same = m == n;
    } else {
        same = false;
        // Unchanged spots are equal in both lists, so one set of rectangles serves for both.
        std::vector<SpotRects> before(static_cast<size_t>(m)), after(static_cast<size_t>(n));
        for (int i = 0; i < m; ++i)
            before[size_t(i)] = SpotFixGeometry::spotRects(cached.at(i), full);
        for (int i = 0; i < common; ++i)
            after[size_t(i)] = changed[size_t(i)] ? SpotFixGeometry::spotRects(current.at(i), full) : before[size_t(i)];
        auto reached = [&](int y) {
            const SpotRects& u = before[size_t(y)];
            for (int x = 0; x < m; ++x) {
                if (!changed[size_t(x)])
                    continue;
                // Restored or rewritten pixels under or read by u, or u's pixels read by the change.
                const IntRect& oldArea = before[size_t(x)].footprint;
                if (meets(u.footprint, oldArea) || meets(u.source, oldArea))
                    return true;
                if (x < n) {
                    const SpotRects& now = after[size_t(x)];
                    if (meets(u.footprint, now.footprint) || meets(u.source, now.footprint)
                        || meets(u.footprint, now.source))
                        return true;
                }
            }
            return false;
        };
        for (bool grew = true; grew;) {
            grew = false;
            for (int y = 0; y < common; ++y) {
                if (!changed[size_t(y)] && reached(y)) {
                    changed[size_t(y)] = 1;
                    ++count;
                    grew = true;
                }
            }
        }
    }

    partial = true;
    if (m > 0 && float(count) / float(m) < 0.8f) {
        apply.clear();
        erase.clear();
        for (int i = 0; i < m; ++i) {
            if (!changed[size_t(i)])
                continue;
            erase.append(cached.at(i));
            if (i < n)
                apply.append(current.at(i));
        }
        for (int i = m; i < n; ++i)
            apply.append(current.at(i));
    } else {
        apply = current;
        partial = false;
    }
}
