#pragma once

#include "FrameworkLib/core/DualFolderLock.h"

#include <QList>

class QObject;
template <typename Data> class Lockable;

// The services a MediaLock can lock against. The scanner and the preview
// cache enter themselves here when they come into being (tests enter fakes);
// a target whose object is destroyed drops out by itself.
namespace MediaLockTargets {

enum Bit
{
    Scanner = 0x1,
    MediaCache = 0x2
};

struct Target
{
    QObject* object = nullptr;
    Lockable<DualFolderLockData>* lockable = nullptr;
};

// A null object clears the entry.
void setTarget(Bit bit, QObject* object, Lockable<DualFolderLockData>* lockable);
// The live targets named by the bits, the scanner first.
QList<Target> targets(int bits);

} // namespace MediaLockTargets
