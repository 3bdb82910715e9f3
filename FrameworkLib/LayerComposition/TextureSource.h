#pragma once

#include <memory>
#include <optional>

#include <QHash>
#include <QMutex>
#include <QReadWriteLock>
#include <QString>
#include <QStringList>
#include <QUuid>

class AbortTester;
class KSImageBuffer;

// Where image layers get their prepared textures: the picture named by a layer, placed for one
// target size. The program's media cache stands behind it; tests put their own in its place
// through Service<TextureSource>.
class TextureSource
{
public:
    virtual ~TextureSource();

    // Prepares the picture `name` (as a layer text holds it) for a target of size[0] x size[1]:
    // quarter turn, flips, zoom window, residual rotation and shift. Returns false, out empty,
    // when the picture cannot be found, read or prepared. programPath marks a path the program
    // set itself rather than one read from a layer text.
    virtual bool overlayTexture(const QString& name, int threadCount, const int size[2], int sizeMode, bool flipH,
                                float zoom, float angle, bool flipV, const float shift[2], AbortTester* abortTester,
                                std::shared_ptr<KSImageBuffer>& out, bool reverseTurns, bool moveFreely,
                                bool programPath)
        = 0;
};

// The installed source, or one reading from textureFolders() without a cache.
std::shared_ptr<TextureSource> textureSource();

// The folders texture names resolve in: the application's own Textures folder, then the
// user's, into which imports copy textures.
QStringList textureFolders();

// Names from edits, presets and sidecars are not trusted: they resolve only to regular files
// inside one of folders (after following links), of at most maxBytes. The exact name is tried
// in each folder first, then a name that differs only in letter case (logged). Empty when
// nothing qualifies.
QString resolveTextureName(const QString& name, const QStringList& folders);

// Reads pictures found by resolveTextureName and prepares them with the overlay pipeline.
class FileTextureSource : public TextureSource
{
public:
    explicit FileTextureSource(QStringList folders = textureFolders());
    bool overlayTexture(const QString& name, int threadCount, const int size[2], int sizeMode, bool flipH, float zoom,
                        float angle, bool flipV, const float shift[2], AbortTester* abortTester,
                        std::shared_ptr<KSImageBuffer>& out, bool reverseTurns, bool moveFreely,
                        bool programPath) override;

    // Pictures larger than these are refused before they are decoded.
    static constexpr long long kMaxFileBytes = 256LL << 20;
    static constexpr long long kMaxPixels = 100LL * 1000 * 1000;

private:
    QStringList folders_;
};

// Keeps the textures a loader prepared, keyed by the identity of the picture file and every
// placement argument, so that equal layers on later renders are not read and placed again.
// A file's identity is a UUID given to its resolved path together with its size, change time
// and inode: a picture replaced on disk is read afresh. Failures are not kept, so a picture that
// appears later is found. Safe to call from several renders at once.
class CachedTextureSource : public TextureSource
{
public:
    static constexpr long long kDefaultMaxBytes = 512LL << 20;

    // loader receives resolved paths (as program paths). Without folders, names resolve in
    // textureFolders() as they are at each call.
    explicit CachedTextureSource(std::shared_ptr<TextureSource> loader = nullptr,
                                 std::optional<QStringList> folders = std::nullopt,
                                 long long maxBytes = kDefaultMaxBytes);

    bool overlayTexture(const QString& name, int threadCount, const int size[2], int sizeMode, bool flipH, float zoom,
                        float angle, bool flipV, const float shift[2], AbortTester* abortTester,
                        std::shared_ptr<KSImageBuffer>& out, bool reverseTurns, bool moveFreely,
                        bool programPath) override;

    // Drops every kept texture (layers that hold one keep it alive).
    void clear();
    int count() const;
    long long bytes() const;

private:
    struct Entry
    {
        std::shared_ptr<KSImageBuffer> texture;
        long long bytes = 0;
        quint64 lastUse = 0;
    };

    QUuid identity(const QString& path);
    void store(const QByteArray& key, const std::shared_ptr<KSImageBuffer>& texture);

    std::shared_ptr<TextureSource> loader_;
    std::optional<QStringList> folders_;
    long long maxBytes_;

    mutable QReadWriteLock identityLock_; // guards identities_
    QHash<QString, QUuid> identities_;

    mutable QMutex lock_; // guards the members below
    QHash<QByteArray, Entry> entries_;
    long long bytes_ = 0;
    quint64 clock_ = 0;
};
