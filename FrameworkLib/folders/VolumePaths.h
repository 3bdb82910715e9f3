#pragma once

#include <QString>

#include <cstdint>

// Path-to-volume tests over the mount table, and the image side the render pipeline can
// afford from the memory the program may use.

// The mount point of the volume a path lies on: the longest mount point that the path lies at
// or below at a '/' boundary (so /media/u/Card2/DCIM is not on /media/u/Card). "/" when the
// table names nothing closer; empty for a relative path.
QString volumeRootOf(const QString& absolutePath);

// Whether the path lies on the volume mounted at the root.
bool isPathOnVolume(const QString& volumeRoot, const QString& path);

// Whether two paths are on one file system, by their device numbers; a path not made yet is
// judged by its nearest existing ancestor. False when either has no existing ancestor.
bool isSameVolume(const QString& a, const QString& b);

// Bytes of memory the program may use; 4 GiB when the system does not say.
std::uint64_t physicalMemorySize();
// The same from a size as the platform reports it (-1 or 0 when unreadable).
std::uint64_t usableMemoryBytes(std::int64_t reported);

struct ImageSide
{
    int side = 0;
    float rawSide = 0.0f;
};

// The longest image side whose render buffers fit the memory share chosen by the fraction
// (clamped to [0, 1]) between low and high. All in single precision; the side is raised to a
// multiple of 16 and kept within [512, 65536].
ImageSide maxImageSideForMemory(int a, int b, float fraction, float low, float high, std::uint64_t memoryBytes);
ImageSide maxImageSideForMemory(int a, int b, float fraction, float low, float high);

// The raw side truncated and raised to the next multiple of 16 (a multiple stays), clamped.
int imageSideFromRaw(float rawSide);
