#pragma once

// Declares, once per process, a small product-like set of edit parameters:
// the keys the edit-parameter tests use, with realistic types and defaults.
void declareTestParameters();
