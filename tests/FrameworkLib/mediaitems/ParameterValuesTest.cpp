#include <gtest/gtest.h>

#include <random>

#include <QMap>

#include "FrameworkLib/mediaitems/ParameterValues.h"

namespace {

// The layer's values must keep the order, answers and equality of the QMap<int, QVariant>
// they replace: the hash walks them in key order, and documents are written in it.
void expectSame(const ParameterValues& values, const QMap<int, QVariant>& model)
{
    ASSERT_EQ(values.size(), model.size());
    ASSERT_EQ(values.keys(), model.keys());
    auto m = model.cbegin();
    for (auto it = values.cbegin(); it != values.cend(); ++it, ++m) {
        ASSERT_EQ(it.key(), m.key());
        ASSERT_EQ(*it, m.value());
    }
}

} // namespace

// Random edits applied alike to both, copies taken along the way: keys in both signs and
// in every arrival order, replacements, removals, takes and erasure while walking.
TEST(ParameterValuesTest, BehavesAsAnOrderedMapThroughRandomEdits)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> op(0, 9), small(-40, 40), big(0, 1000);
    ParameterValues values;
    QMap<int, QVariant> model;
    std::vector<std::pair<ParameterValues, QMap<int, QVariant>>> snapshots;
    for (int step = 0; step < 4000; ++step) {
        const int key = small(rng) * 0x01000000 + small(rng); // both signs, clustered
        switch (op(rng)) {
        case 0:
        case 1:
        case 2: {
            const QVariant v = big(rng) % 2 ? QVariant(QString::number(big(rng))) : QVariant(big(rng) / 7.0);
            const auto it = values.insert(key, v);
            model.insert(key, v);
            ASSERT_EQ(it.key(), key);
            ASSERT_EQ(*it, v);
            break;
        }
        case 3: {
            // An ascending run, as documents and default fills arrive.
            const int start = model.isEmpty() ? key : model.lastKey();
            for (int k = 1; k <= 5; ++k) {
                values.insert(start + k, k);
                model.insert(start + k, k);
            }
            break;
        }
        case 4: ASSERT_EQ(values.remove(key), model.remove(key)); break;
        case 5: ASSERT_EQ(values.take(key), model.take(key)); break;
        case 6:
            ASSERT_EQ(values.contains(key), model.contains(key));
            ASSERT_EQ(values.value(key, 99), model.value(key, 99));
            ASSERT_EQ(values.constFind(key) == values.cend(), model.constFind(key) == model.cend());
            break;
        case 7: {
            // Erase every entry whose key is odd while walking, as default stripping does.
            for (auto it = values.begin(); it != values.end();)
                it = it.key() % 2 ? values.erase(it) : std::next(it);
            for (auto it = model.begin(); it != model.end();)
                it = it.key() % 2 ? model.erase(it) : std::next(it);
            break;
        }
        case 8:
            if (snapshots.size() < 50)
                snapshots.emplace_back(values, model);
            break;
        default:
            if (auto it = values.find(key); it != values.end()) {
                *it = QStringLiteral("changed");
                model[key] = QStringLiteral("changed");
            }
            break;
        }
        expectSame(values, model);
        if (HasFatalFailure())
            return;
    }
    // Copies kept what they held when taken, and compare as the maps compare.
    for (const auto& snapshot : snapshots) {
        expectSame(snapshot.first, snapshot.second);
        EXPECT_EQ(snapshot.first == values, snapshot.second == model);
    }
    ParameterValues changed = values;
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_TRUE(changed == values);
    changed.begin().value() = QVariant(-1.5);
    EXPECT_FALSE(changed == values);
    EXPECT_NE(values.cbegin().value(), QVariant(-1.5));
}

TEST(ParameterValuesTest, ListConstructionSortsAndKeepsTheLastOfARepeatedKey)
{
    const ParameterValues values{{5, 1}, {-3, 2}, {5, 3}, {0, 4}};
    EXPECT_EQ(values.keys(), (QList<int>{-3, 0, 5}));
    EXPECT_EQ(values.value(5), QVariant(3));
    EXPECT_EQ(values.value(7), QVariant());
}
