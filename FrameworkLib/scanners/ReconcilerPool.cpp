#include "FrameworkLib/scanners/ReconcilerPool.h"

ReconcilerPool::~ReconcilerPool() = default;

ReconcilerPool::Mutation ReconcilerPool::fromPool(PoolMutation m)
{
    switch (m) {
    case PoolMutation::Accepted: return Mutation::Accepted;
    case PoolMutation::NotLoaded: return Mutation::NotLoaded;
    default: return Mutation::Refused;
    }
}
