#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>

#include "kslib/KSPixelOrg.h"

// One colour lookup table, one-dimensional (three output curves) or three-dimensional (a
// lattice of RGB output triples), with its cube text form (".cube") and binary form
// (".cubebin"). Readers and writers report numeric states, never exceptions: the LUT panel
// shows the state number to the user, so the numbers are fixed.
//
// No locking: one thread reads or writes a given object at a time; a LUT shared through
// the LUT cache is only read.
class CubeLUT
{
public:
    enum State
    {
        OK = 0,
        NotLoaded = 1,
        FileReadFailed = 10,
        FileWriteFailed = 11,
        UnexpectedEnd = 12,
        NoLineSeparator = 13,
        BadKeyword = 20,
        UnquotedTitle = 21,
        InvalidDomain = 22,
        InvalidSize = 23,
        BadTableRow = 24,
    };

    using Triple = std::array<float, 3>;

    CubeLUT();
    // Stores the bounds, kind and size and allocates an uninitialised table; state OK.
    CubeLUT(int kind, unsigned lutSize, float rMin, float gMin, float bMin, float rMax, float gMax, float bMax);
    CubeLUT(const CubeLUT&) = delete;
    CubeLUT& operator=(const CubeLUT&) = delete;
    CubeLUT(CubeLUT&&) noexcept = default;
    CubeLUT& operator=(CubeLUT&&) noexcept = default;
    ~CubeLUT() = default;

    int readCube(const QString& path);
    int writeCube(const QString& path) const;
    int writeAnnotatedCube(const QString& path);
    int readBinary(const QString& path);
    int writeBinary(const QString& path) const;

    ColorSpaceCode colorSpaceFromComments() const;

    bool setTitle(const QByteArray& newTitle);
    void resetDefaults();
    bool init(int kind, unsigned lutSize);
    bool setDomainMin(float r, float g, float b);
    bool setDomainMax(float r, float g, float b);
    bool isDomainValid() const;
    unsigned maxSize() const;
    bool setType(int kind);
    int getType() const;
    unsigned getSize() const;
    State getState() const { return state; }
    bool isOK() const { return state == OK; }
    // Number of floats in the table for the stored kind and size (32-bit, as stored on disk).
    uint32_t valueCount() const { return valueCountFor(type, size); }
    static uint32_t valueCountFor(int kind, unsigned lutSize);

    bool operator==(const CubeLUT& other) const;
    bool operator!=(const CubeLUT& other) const { return !(*this == other); }

    QByteArray title;
    QList<QByteArray> comments;
    std::optional<Triple> domainMin;
    std::optional<Triple> domainMax;
    bool branded = false;
    ColorSpaceCode colorSpace = kColorSpaceProPhoto;
    // Three floats per entry; kind 3 entry (r, g, b) at 3 * (r + size * (g + size * b)).
    std::unique_ptr<float[]> table;
    int type = 0;
    unsigned size = 0;
    State state = NotLoaded;

    static constexpr unsigned kMaxSize1D = 65536;
    static constexpr unsigned kMaxSize3D = 256;

private:
    bool hasWritableDomain() const;
};

// The LUT cache hands these out; the LUT is deleted when its last holder lets go. Holders
// only read the LUT.
using CubeLUTPtr = std::shared_ptr<const CubeLUT>;
Q_DECLARE_METATYPE(CubeLUTPtr)
