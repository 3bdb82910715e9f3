#pragma once

#include "FrameworkLib/folders/DiskArrivalHelper.h"

#include <memory>

// The desktop's disk service over the system bus: unmount the file system, then eject the
// medium or power the disk off. Arguments go as bus values, never through a shell.
std::shared_ptr<Ejector> makeSystemEjector();
