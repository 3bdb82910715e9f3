#pragma once

#include <QString>

#include "FrameworkLib/color/CubeLUT.h"

// Loaded LUTs shared by name, so a LUT an effect stage applies is read from disk once and
// then shared by every render. A name is a bare file name within the "LUTs" folders of the
// user's and the system-wide data folder; the binary form (name + "bin") is tried before
// the text form, the user's folder before the system-wide one. Returns null when no file
// of that name loads. Safe to call from any thread.
CubeLUTPtr getCachedCubeLUT(const QString& name);

// Forgets every cached LUT; LUTs already handed out stay valid.
void clearCubeLUTCache();
