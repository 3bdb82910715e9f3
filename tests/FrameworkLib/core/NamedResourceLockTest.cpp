#include "FrameworkLib/core/NamedResourceLock.h"

#include <gtest/gtest.h>

#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <random>
#include <vector>

TEST(NamedResourceLockTest, SameNameWaitsDifferentNamesDoNot)
{
    std::atomic<bool> secondHeld{false};
    QSemaphore firstHeld, otherNameHeld;
    auto holder = std::make_unique<NamedResourceLock>(QStringLiteral("item-1"));
    QThread* sameName = QThread::create([&] {
        NamedResourceLock lock(QStringLiteral("item-1"));
        secondHeld = true;
    });
    QThread* otherName = QThread::create([&] {
        NamedResourceLock lock(QStringLiteral("item-2"));
        NamedResourceLock empty{QString()}; // the empty name is a key like any other
        otherNameHeld.release();
    });
    sameName->start();
    otherName->start();
    EXPECT_TRUE(otherNameHeld.tryAcquire(1, 20000));
    EXPECT_FALSE(sameName->wait(50));
    EXPECT_FALSE(secondHeld.load());
    holder.reset();
    EXPECT_TRUE(sameName->wait(20000));
    EXPECT_TRUE(secondHeld.load());
    otherName->wait();
    delete sameName;
    delete otherName;
}

TEST(NamedResourceLockTest, SweepRemovesOnlyUnheldEntries)
{
    // Addresses of a private array, so that no other user shares these keys.
    static char keys[600];
    int next = 0;
    // Bring the table to a known state: new keys until one sweeps the rest.
    for (int i = 0; i < 200 && NamedResourceLock::addressTableSize() != 1; ++i)
        NamedResourceLock lock(&keys[next++]);
    ASSERT_EQ(NamedResourceLock::addressTableSize(), 1);
    for (int i = 0; i < 100; ++i)
        NamedResourceLock lock(&keys[next++]);
    ASSERT_EQ(NamedResourceLock::addressTableSize(), 101);
    {
        // A key already present never sweeps.
        NamedResourceLock again(&keys[next - 1]);
        EXPECT_EQ(NamedResourceLock::addressTableSize(), 101);
    }
    NamedResourceLock held(&keys[next++]); // a new key: sweeps every unheld entry
    EXPECT_EQ(NamedResourceLock::addressTableSize(), 1);
    for (int i = 0; i < 100; ++i)
        NamedResourceLock lock(&keys[next++]);
    ASSERT_EQ(NamedResourceLock::addressTableSize(), 101);
    {
        NamedResourceLock fresh(&keys[next++]);
        // The held key survives the sweep beside the new one.
        EXPECT_EQ(NamedResourceLock::addressTableSize(), 2);
    }
}

TEST(NamedResourceLockTest, ManyThreadsRandomKeysStayBounded)
{
    static char keys[150];
    const int threads = qMax(2, QThread::idealThreadCount());
    std::atomic<int> maxSeen{0};
    std::vector<QThread*> workers;
    for (int t = 0; t < threads; ++t) {
        workers.push_back(QThread::create([&, t] {
            std::mt19937 random(unsigned(t + 1));
            std::uniform_int_distribution<int> pick(0, 149);
            for (int i = 0; i < 20000; ++i) {
                NamedResourceLock lock(&keys[pick(random)]);
                if (i % 512 == 0) {
                    const int size = NamedResourceLock::addressTableSize();
                    int seen = maxSeen.load();
                    while (size > seen && !maxSeen.compare_exchange_weak(seen, size)) {
                    }
                }
            }
        }));
    }
    for (QThread* w : workers)
        w->start();
    for (QThread* w : workers) {
        ASSERT_TRUE(w->wait(60000));
        delete w;
    }
    // At most 101 plus the keys held or awaited at a sweep: one per thread.
    EXPECT_LE(maxSeen.load(), 101 + threads);
}
