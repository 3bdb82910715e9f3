#include "FrameworkLib/LayerComposition/TextureSource.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMutexLocker>
#include <QReadLocker>
#include <QWriteLocker>

#include "FrameworkLib/core/AppFolders.h"
#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/render/ProcessOverlayPipeline.h"
#include "FrameworkLib/settings/ShellServices.h"
#include "kslib/CropAndRotationParameters.h"
#include "kslib/KSImageBuffer.h"

TextureSource::~TextureSource() = default;

namespace {

// A regular file (not a FIFO, device or folder) of an acceptable size.
bool isAcceptableFile(const QString& path)
{
    struct stat st;
    const QByteArray native = QFile::encodeName(path);
    if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return st.st_size <= FileTextureSource::kMaxFileBytes;
}

// path, after following links, if it lies inside folder (itself canonical) and qualifies.
QString confined(const QString& path, const QString& folder)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty() || !canonical.startsWith(folder + QLatin1Char('/')))
        return QString();
    return isAcceptableFile(canonical) ? canonical : QString();
}

// The entry of dir whose name equals name but for letter case, if there is exactly one.
QString caseInsensitiveEntry(const QDir& dir, const QString& name)
{
    QString found;
    for (const QString& entry : dir.entryList(QDir::Files | QDir::System | QDir::Hidden)) {
        if (entry.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (!found.isEmpty())
            return QString();
        found = entry;
    }
    return found;
}

} // namespace

std::shared_ptr<TextureSource> textureSource()
{
    if (auto installed = Service<TextureSource>::get())
        return installed;
    static const std::shared_ptr<TextureSource> files = std::make_shared<FileTextureSource>();
    return files;
}

QStringList textureFolders()
{
    return {AppFolders::systemApplicationSupportFolder() + QStringLiteral("/Textures"),
            ShellServices::instance()->userDataPath() + QStringLiteral("/Textures")};
}

QString resolveTextureName(const QString& name, const QStringList& folders)
{
    if (name.isEmpty() || name.contains(QChar(0)))
        return QString();
    QStringList roots;
    for (const QString& folder : folders) {
        const QString root = QFileInfo(folder).canonicalFilePath();
        if (!root.isEmpty())
            roots.append(root);
    }
    const bool absolute = QDir::isAbsolutePath(name);
    for (const QString& root : roots) {
        const QString found = confined(absolute ? name : root + QLatin1Char('/') + name, root);
        if (!found.isEmpty())
            return found;
    }
    for (const QString& root : roots) {
        const QFileInfo wanted(absolute ? name : root + QLatin1Char('/') + name);
        const QDir parent = wanted.absoluteDir();
        const QString entry = caseInsensitiveEntry(parent, wanted.fileName());
        if (entry.isEmpty())
            continue;
        const QString found = confined(parent.filePath(entry), root);
        if (!found.isEmpty()) {
            logMessage(QStringLiteral("Overlay texture \"%1\" found as \"%2\" (letter case differs)").arg(name, found));
            return found;
        }
    }
    return QString();
}

FileTextureSource::FileTextureSource(QStringList folders) : folders_(std::move(folders)) {}

bool FileTextureSource::overlayTexture(const QString& name, int threadCount, const int size[2], int sizeMode,
                                       bool flipH, float zoom, float angle, bool flipV, const float shift[2],
                                       AbortTester* abortTester, std::shared_ptr<KSImageBuffer>& out, bool reverseTurns,
                                       bool, bool programPath)
{
    out.reset();
    // Paths the program set itself (watermark images) are used as they are.
    const QString path = programPath ? (isAcceptableFile(name) ? name : QString()) : resolveTextureName(name, folders_);
    if (path.isEmpty())
        return false;
    QImageReader reader(path);
    const QSize declared = reader.size();
    if (!declared.isValid() || declared.isEmpty() || (long long)declared.width() * declared.height() > kMaxPixels)
        return false;
    QImage picture;
    if (!reader.read(&picture) || picture.isNull())
        return false;
    const bool alpha = picture.hasAlphaChannel();
    auto held
        = std::make_shared<QImage>(picture.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888));
    PixelOrganization org(ColorModelRGB, 3, alpha, kColorSpaceSRGB);
    org.orientation = 1;
    const IntRect bounds(0, 0, held->width(), held->height());
    auto texture = std::make_shared<KSImageBuffer>(held->bits(), bounds, ptrdiff_t(held->bytesPerLine()), 1, org);
    texture->keepAlive = held;

    const IntRect target(0, 0, size[0], size[1]);
    int orientation = 1;
    float residual = angle;
    splitOverlayRotation(sizeMode, bounds, target, residual, orientation, reverseTurns);
    CropAndRotationParameters window;
    const float z = (1.0f / zoom - 1.0f) * 0.5f + 1.0f;
    window.left = 1.0f - z;
    window.top = 1.0f - z;
    window.right = z;
    window.bottom = z;
    window.valid = true;
    out = processOverlayImage(texture, threadCount, target, sizeMode, flipH, zoom, residual, flipV, shift[0], shift[1],
                              window, abortTester, orientation);
    return out != nullptr;
}

namespace {

template <class T> void appendRaw(QByteArray& key, T value)
{
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    key.append(bytes, int(sizeof(T)));
}

} // namespace

CachedTextureSource::CachedTextureSource(std::shared_ptr<TextureSource> loader, std::optional<QStringList> folders,
                                         long long maxBytes)
    : loader_(loader ? std::move(loader) : std::make_shared<FileTextureSource>(QStringList())),
      folders_(std::move(folders)), maxBytes_(maxBytes)
{}

QUuid CachedTextureSource::identity(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QUuid();
    // A file rewritten or replaced under the same name is another picture.
    const QString key = QStringLiteral("%1\n%2:%3:%4:%5.%6")
                            .arg(path)
                            .arg(qulonglong(st.st_dev))
                            .arg(qulonglong(st.st_ino))
                            .arg(qlonglong(st.st_size))
                            .arg(qlonglong(st.st_mtim.tv_sec))
                            .arg(qlonglong(st.st_mtim.tv_nsec));
    {
        QReadLocker read(&identityLock_);
        const auto it = identities_.constFind(key);
        if (it != identities_.constEnd())
            return *it;
    }
    QWriteLocker write(&identityLock_);
    QUuid& id = identities_[key];
    if (id.isNull())
        id = QUuid::createUuid();
    return id;
}

bool CachedTextureSource::overlayTexture(const QString& name, int threadCount, const int size[2], int sizeMode,
                                         bool flipH, float zoom, float angle, bool flipV, const float shift[2],
                                         AbortTester* abortTester, std::shared_ptr<KSImageBuffer>& out,
                                         bool reverseTurns, bool moveFreely, bool programPath)
{
    out.reset();
    const QString path = programPath ? QFileInfo(name).canonicalFilePath()
                                     : resolveTextureName(name, folders_ ? *folders_ : textureFolders());
    if (path.isEmpty() || !isAcceptableFile(path))
        return false;
    const QUuid id = identity(path);
    if (id.isNull())
        return false;

    QByteArray key = id.toRfc4122();
    appendRaw(key, size[0]);
    appendRaw(key, size[1]);
    appendRaw(key, sizeMode);
    appendRaw(key, flipH);
    appendRaw(key, zoom);
    appendRaw(key, angle);
    appendRaw(key, flipV);
    appendRaw(key, shift[0]);
    appendRaw(key, shift[1]);
    appendRaw(key, reverseTurns);
    appendRaw(key, moveFreely);
    {
        QMutexLocker lock(&lock_);
        auto it = entries_.find(key);
        if (it != entries_.end()) {
            it->lastUse = ++clock_;
            out = it->texture;
            return true;
        }
    }

    // Read and placed outside the lock: other renders go on meanwhile.
    std::shared_ptr<KSImageBuffer> prepared;
    if (!loader_->overlayTexture(path, threadCount, size, sizeMode, flipH, zoom, angle, flipV, shift, abortTester,
                                 prepared, reverseTurns, moveFreely, true)
        || !prepared)
        return false;
    store(key, prepared);
    out = std::move(prepared);
    return true;
}

void CachedTextureSource::store(const QByteArray& key, const std::shared_ptr<KSImageBuffer>& texture)
{
    const long long bytes = (long long)std::llabs((long long)texture->rowBytes) * texture->bounds.Height();
    if (bytes > maxBytes_)
        return;
    QMutexLocker lock(&lock_);
    auto it = entries_.find(key);
    if (it != entries_.end())
        bytes_ -= it->bytes;
    entries_.insert(key, Entry{texture, bytes, ++clock_});
    bytes_ += bytes;
    // The least recently used go first.
    while (bytes_ > maxBytes_ && entries_.size() > 1) {
        auto oldest = entries_.begin();
        for (auto e = entries_.begin(); e != entries_.end(); ++e)
            if (e->lastUse < oldest->lastUse)
                oldest = e;
        bytes_ -= oldest->bytes;
        entries_.erase(oldest);
    }
}

void CachedTextureSource::clear()
{
    QMutexLocker lock(&lock_);
    entries_.clear();
    bytes_ = 0;
}

int CachedTextureSource::count() const
{
    QMutexLocker lock(&lock_);
    return entries_.size();
}

long long CachedTextureSource::bytes() const
{
    QMutexLocker lock(&lock_);
    return bytes_;
}
