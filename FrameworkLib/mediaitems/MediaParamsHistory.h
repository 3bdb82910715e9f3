#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QSet>
#include <QSharedDataPointer>
#include <QString>
#include <QVector>

#include <functional>

#include "FrameworkLib/mediaitems/MediaParams.h"

// The edit of one image: the working parameters with their description, the
// committed steps with a position among them, and the stored form of the steps,
// kept unparsed until something needs them. Implicitly shared; every change
// detaches first. Parsing the stored steps in place is guarded by a lock in the
// shared block, so copies that share it may be read from several threads.
class MediaParamsHistory
{
public:
    struct Entry
    {
        MediaParams params;
        QString description;
        bool operator==(const Entry& o) const { return params == o.params && description == o.description; }
    };

    struct History
    {
        QVector<Entry> entries;
        int index = -1;
        bool operator==(const History& o) const { return entries == o.entries && index == o.index; }
        bool operator!=(const History& o) const { return !(*this == o); }
    };

    struct Serialized
    {
        QByteArray history;
        QString renderParams;
        int renderParamsFormat = ParamsDetect;
        bool compressed = false;
    };

    enum ApplyMode
    {
        MergeFromFirstLayer = 0,
        Replace = 1,
        ReplaceKeepingCrop = 2,
        MergeAtCurrentLayer = 3,
        MergeIntoNewLayer = 4,
    };

    // Stored steps never inflate beyond this, whatever their header claims.
    static constexpr int kMaxInflatedBytes = 64 * 1024 * 1024;

    MediaParamsHistory();
    MediaParamsHistory(const MediaParams& params, const QString& description);
    MediaParamsHistory(const MediaParamsHistory&);
    MediaParamsHistory& operator=(const MediaParamsHistory&);
    ~MediaParamsHistory();

    // Never parses: a pending history and the same history parsed compare unequal.
    bool operator==(const MediaParamsHistory& o) const;
    bool operator!=(const MediaParamsHistory& o) const { return !(*this == o); }
    // True when both handles hold one and the same record (not merely equal content).
    bool isSameRecord(const MediaParamsHistory& o) const { return d == o.d; }

    MediaParams currentMediaParams() const;
    QString description() const;
    History history() const;
    int index() const;
    bool isIndexValid() const;
    bool isIndexValid(int i) const;
    // A copy of entry i; default parameters (and a warning) for an invalid position.
    MediaParams mediaParams(int i) const;
    bool hasChanges() const;
    // True when the stored steps could not be read; their bytes are then kept and
    // written back unchanged until the steps really change.
    bool storedHistoryUnreadable() const;

    MediaParamsHistory& setIndex(int i);
    MediaParamsHistory& pushCurrent(int maxCount, const QString& description);
    void resetCurrent();
    QVariant setValue(int key, const QVariant& value);
    // mode is one of ApplyMode; it is taken as a plain number because stored and passed-on modes
    // may be any number, and any other value applies nothing.
    MediaParams applyMediaParams(const MediaParams& params, int mode, QSet<int>* changedKeys = nullptr);
    // Changes the working parameters and those of every step in place, keeping the
    // descriptions and the position. Steps whose stored form could not be read are
    // left as stored, since only what was read can be changed.
    void transformParams(const std::function<void(MediaParams&)>& change);

    Serialized serialize(bool compress) const;
    bool deserialize(const Serialized& record);

    // qCompress's format (4-byte big-endian length, zlib stream) inflated under an output limit.
    static QByteArray boundedUncompress(const QByteArray& data, int limit);

private:
    struct Data;
    void bringIn() const;
    void detachParsed();
    QSharedDataPointer<Data> d;
};

Q_DECLARE_METATYPE(MediaParamsHistory)
