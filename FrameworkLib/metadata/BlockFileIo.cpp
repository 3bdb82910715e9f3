#include "FrameworkLib/metadata/BlockFileIo.h"

#include <QFile>
#include <QUrl>

#include <exiv2/error.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kScheme = QStringLiteral("blockfile://");

} // namespace

QString BlockFileIo::urlForPath(const QString& path)
{
    return kScheme + QString::fromUtf8(QUrl::toPercentEncoding(path, ":/"));
}

QString BlockFileIo::pathForUrl(const QString& url)
{
    if (!url.startsWith(kScheme))
        return QString();
    return QString::fromUtf8(QByteArray::fromPercentEncoding(url.mid(kScheme.size()).toUtf8()));
}

BlockFileIo::BlockFileIo(const QString& url) : url_(url.toStdString()), localPath_(QFile::encodeName(pathForUrl(url)))
{
    struct stat st = {};
    if (!localPath_.isEmpty() && ::stat(localPath_.constData(), &st) == 0 && S_ISREG(st.st_mode))
        size_ = int64_t(st.st_size);
}

BlockFileIo::~BlockFileIo() = default;

int BlockFileIo::open()
{
    if (size_ < 0)
        return 1;
    blocks_.resize((size_t(size_) + kBlockSize - 1) / kBlockSize);
    position_ = 0;
    eof_ = false;
    opened_ = true;
    return 0;
}

int BlockFileIo::close()
{
    munmap();
    opened_ = false;
    eof_ = false;
    position_ = 0;
    return 0;
}

long BlockFileIo::write(const Exiv2::byte*, long)
{
    return 0; // read-only
}

long BlockFileIo::write(Exiv2::BasicIo&)
{
    return 0;
}

int BlockFileIo::putb(Exiv2::byte)
{
    return EOF;
}

void BlockFileIo::transfer(Exiv2::BasicIo&)
{
    throw Exiv2::Error(Exiv2::kerFunctionNotSupported, "BlockFileIo::transfer");
}

void BlockFileIo::fetch(size_t offset, size_t count)
{
    if (count == 0)
        return;
    const size_t first = offset / kBlockSize;
    const size_t last = std::min(blocks_.size() - 1, (offset + count - 1) / kBlockSize);
    size_t low = first;
    while (low <= last && blocks_[low])
        ++low;
    if (low > last)
        return;
    size_t high = last;
    while (blocks_[high])
        --high;

    const int fd = ::open(localPath_.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw Exiv2::Error(Exiv2::kerDataSourceOpenFailed, url_, std::strerror(errno));
    const size_t begin = low * kBlockSize;
    const size_t end = std::min((high + 1) * kBlockSize, size_t(size_));
    std::vector<Exiv2::byte> bytes(end - begin);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, off_t(begin + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // the file shrank or its volume went away
        done += size_t(n);
    }
    ::close(fd);
    ++fetches_;
    if (done < bytes.size())
        throw Exiv2::Error(Exiv2::kerFailedToReadImageData);
    for (size_t b = low; b <= high; ++b) {
        if (blocks_[b])
            continue;
        blocks_[b].reset(new Exiv2::byte[kBlockSize]());
        const size_t from = (b - low) * kBlockSize;
        std::memcpy(blocks_[b].get(), bytes.data() + from, std::min(kBlockSize, bytes.size() - from));
    }
}

long BlockFileIo::read(Exiv2::byte* buf, long rcount)
{
    if (!opened_ || rcount <= 0)
        return 0;
    if (position_ >= size_t(size_)) {
        eof_ = true;
        return 0;
    }
    const size_t count = std::min(size_t(rcount), size_t(size_) - position_);
    fetch(position_, count);
    size_t copied = 0;
    while (copied < count) {
        const size_t at = position_ + copied;
        const size_t inBlock = at % kBlockSize;
        const size_t n = std::min(count - copied, kBlockSize - inBlock);
        std::memcpy(buf + copied, blocks_[at / kBlockSize].get() + inBlock, n);
        copied += n;
    }
    position_ += copied;
    if (copied < size_t(rcount))
        eof_ = true;
    return long(copied);
}

Exiv2::DataBuf BlockFileIo::read(long rcount)
{
    Exiv2::DataBuf buf(rcount);
    const long n = read(buf.pData_, rcount);
    buf.size_ = n;
    return buf;
}

int BlockFileIo::getb()
{
    Exiv2::byte b = 0;
    return read(&b, 1) == 1 ? int(b) : EOF;
}

int BlockFileIo::seek(int64_t offset, Position pos)
{
    int64_t target = offset;
    if (pos == cur)
        target += int64_t(position_);
    else if (pos == end)
        target += size_;
    if (target < 0)
        return 1;
    eof_ = target > size_;
    position_ = size_t(std::min(target, size_));
    return 0;
}

Exiv2::byte* BlockFileIo::mmap(bool isWriteable)
{
    if (isWriteable)
        throw Exiv2::Error(Exiv2::kerFunctionNotSupported, "BlockFileIo::mmap for writing");
    if (!mapped_) {
        fetch(0, size_t(std::max<int64_t>(size_, 0)));
        mapped_.reset(new Exiv2::byte[size_t(std::max<int64_t>(size_, 1))]);
        for (size_t b = 0; b < blocks_.size(); ++b)
            std::memcpy(mapped_.get() + b * kBlockSize, blocks_[b].get(),
                        std::min(kBlockSize, size_t(size_) - b * kBlockSize));
    }
    return mapped_.get();
}

int BlockFileIo::munmap()
{
    mapped_.reset();
    return 0;
}

long BlockFileIo::tell() const
{
    return long(position_);
}

size_t BlockFileIo::size() const
{
    return size_t(size_);
}
