#pragma once

#include <exiv2/basicio.hpp>

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

// Read-only access to a file in 1 KiB blocks for the metadata library, for files on network
// and removable volumes. Every request opens the file, reads the missing blocks with pread and
// closes it again, so no handle stays open between requests and nothing is mapped: a file that
// shrinks or a volume that goes away gives a read error instead of a bus error. Blocks read
// once are kept until the object goes. mmap() answers a heap copy of the whole file.
class BlockFileIo : public Exiv2::BasicIo
{
public:
    static constexpr size_t kBlockSize = 1024;

    // "blockfile://" followed by the path percent-encoded (':' and '/' left as they are).
    static QString urlForPath(const QString& path);
    // The local path of such a URL; empty when the text is no block-file URL.
    static QString pathForUrl(const QString& url);

    explicit BlockFileIo(const QString& url);
    ~BlockFileIo() override;

    int open() override;
    int close() override;
    long write(const Exiv2::byte* data, long wcount) override;
    long write(Exiv2::BasicIo& src) override;
    int putb(Exiv2::byte data) override;
    Exiv2::DataBuf read(long rcount) override;
    long read(Exiv2::byte* buf, long rcount) override;
    int getb() override;
    void transfer(Exiv2::BasicIo& src) override;
    int seek(int64_t offset, Position pos) override;
    Exiv2::byte* mmap(bool isWriteable = false) override;
    int munmap() override;
    long tell() const override;
    size_t size() const override;
    bool isopen() const override { return opened_; }
    int error() const override { return 0; }
    bool eof() const override { return eof_; }
    std::string path() const override { return url_; }

    // Number of pread calls made so far (the blocks fetched on demand).
    int fetchCount() const { return fetches_; }

private:
    // Makes sure the blocks that hold [offset, offset + count) are present; throws
    // Exiv2::Error when the file cannot be opened or read.
    void fetch(size_t offset, size_t count);

    std::string url_;
    QByteArray localPath_; // in the file system's encoding
    int64_t size_ = -1; // -1 when the file could not be asked
    size_t position_ = 0;
    bool opened_ = false;
    bool eof_ = false;
    int fetches_ = 0;
    std::vector<std::unique_ptr<Exiv2::byte[]>> blocks_;
    std::unique_ptr<Exiv2::byte[]> mapped_;
};
