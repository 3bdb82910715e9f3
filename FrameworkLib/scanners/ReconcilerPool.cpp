#include "FrameworkLib/scanners/ReconcilerPool.h"

ReconcilerPool::~ReconcilerPool() = default;
