#include <gtest/gtest.h>

#include "FrameworkLib/scanners/ReconcilerPool.h"

TEST(ReconcilerPoolTest, PoolAnswersBecomeRetriesOrRescans)
{
    using M = ReconcilerPool::Mutation;
    const std::pair<PoolMutation, M> cases[] = {
        {PoolMutation::Accepted, M::Accepted}, {PoolMutation::NotLoaded, M::NotLoaded},
        {PoolMutation::NotFound, M::Refused},  {PoolMutation::Conflict, M::Refused},
        {PoolMutation::Quitting, M::Refused},  {PoolMutation::Refused, M::Refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(poolMutationText(c.first).toStdString());
        EXPECT_EQ(ReconcilerPool::fromPool(c.first), c.second);
    }
}
