#pragma once

#include <QByteArray>

// Image resource blocks as TIFF files carry them in their image-resources tag: "8BIM", a
// 2-byte ID, an even-padded name, a 4-byte data size, the data and a pad to an even length,
// all big-endian. Resource 0x040C holds a JPEG thumbnail behind a 28-byte header.

constexpr quint16 kThumbnailResourceId = 0x040C;
constexpr int kThumbnailHeaderBytes = 28;

// Appends one thumbnail block for the JPEG bytes of a width x height image to out (whose
// bytes are kept). True.
bool encodeThumbnailResource(const QByteArray& jpeg, int width, int height, QByteArray& out);

// Walks the blocks from the start and finds the first thumbnail block that serves a request of
// width x height (-1 for full size): a thumbnail at least as tall as asked, and with exactSize
// at least as wide too; any thumbnail when exactSize is false. jpeg gets the bytes behind its
// header. False, leaving jpeg alone, for malformed or truncated bytes or when none serves.
bool findThumbnailResource(const QByteArray& resources, int width, int height, bool exactSize, QByteArray& jpeg);
