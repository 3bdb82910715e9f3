#include "FrameworkLib/color/CubeLUT.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include <QFile>
#include <QSaveFile>

namespace {

using Triple = CubeLUT::Triple;

const Triple kDefaultMin = {0.0f, 0.0f, 0.0f};
const Triple kDefaultMax = {1.0f, 1.0f, 1.0f};

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads tokens and numbers from one line the way the C locale's stream extraction does,
// whatever the process locale is.
class LineScanner
{
public:
    explicit LineScanner(const std::string& line) : p_(line.data()), end_(line.data() + line.size()) {}

    void skipSpace()
    {
        while (p_ < end_ && isSpace(*p_))
            ++p_;
    }
    std::string token()
    {
        skipSpace();
        const char* start = p_;
        while (p_ < end_ && !isSpace(*p_))
            ++p_;
        return std::string(start, p_);
    }
    bool atEnd() const { return p_ >= end_; }
    char peek() const { return *p_; }
    void advance() { ++p_; }
    const char* pos() const { return p_; }
    const char* end() const { return end_; }
    void setPos(const char* p) { p_ = p; }

    bool readFloat(float& value)
    {
        skipSpace();
        const char* start = p_;
        // The stream takes a leading '+', which from_chars does not; spellings of infinity
        // and not-a-number are no numbers to the stream.
        if (start < end_ && *start == '+')
            ++start;
        const char* digits = start < end_ && *start == '-' && start == p_ ? start + 1 : start;
        if (digits >= end_ || !((*digits >= '0' && *digits <= '9') || *digits == '.'))
            return false;
        float v = 0.0f;
        const auto result = std::from_chars(start, end_, v, std::chars_format::general);
        if (result.ec != std::errc())
            return false;
        value = v;
        p_ = result.ptr;
        return true;
    }

    // A missing or malformed number reads as 0.
    unsigned readUnsigned()
    {
        skipSpace();
        unsigned long long v = 0;
        const auto result = std::from_chars(p_, end_, v);
        if (result.ec != std::errc() || v > 0xFFFFFFFFull)
            return 0;
        p_ = result.ptr;
        return unsigned(v);
    }

private:
    const char* p_;
    const char* end_;
};

bool isTableToken(const std::string& token)
{
    return token > "+" && token < ":";
}

// No component reversed; a NaN bound does not count as reversed.
bool domainOrdered(const Triple& lo, const Triple& hi)
{
    for (int c = 0; c < 3; ++c) {
        if (lo[c] >= hi[c])
            return false;
    }
    return true;
}

// "%g": six significant digits, no trailing zeros, locale-independent.
void appendGeneral(std::string& out, float value)
{
    char buf[32];
    const auto result = std::to_chars(buf, buf + sizeof buf, double(value), std::chars_format::general, 6);
    out.append(buf, result.ptr);
}

// "%6.5f", locale-independent.
void appendFixed5(std::string& out, float value)
{
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof buf, double(value), std::chars_format::fixed, 5);
    const size_t len = size_t(result.ptr - buf);
    if (len < 6)
        out.append(6 - len, ' ');
    out.append(buf, len);
}

// The smallest text a table of count entries can take: "0-0-0" per entry and a separator
// between entries. A file shorter than that cannot hold the table, so it is not allocated.
bool fileCanHoldTextTable(qint64 fileSize, uint32_t valueCount)
{
    const qint64 entries = qint64(valueCount / 3);
    return entries * 6 - 1 <= fileSize;
}

} // namespace

CubeLUT::CubeLUT() = default;

CubeLUT::CubeLUT(int kind, unsigned lutSize, float rMin, float gMin, float bMin, float rMax, float gMax, float bMax)
{
    domainMin = Triple{rMin, gMin, bMin};
    domainMax = Triple{rMax, gMax, bMax};
    init(kind, lutSize);
}

uint32_t CubeLUT::valueCountFor(int kind, unsigned lutSize)
{
    if (kind == 3)
        return uint32_t(lutSize) * uint32_t(lutSize) * uint32_t(lutSize) * 3u;
    if (kind == 1)
        return uint32_t(lutSize) * 3u;
    return 0;
}

bool CubeLUT::setTitle(const QByteArray& newTitle)
{
    if (newTitle.size() < 2)
        return false;
    title = newTitle;
    return true;
}

void CubeLUT::resetDefaults()
{
    state = NotLoaded;
    branded = false;
    colorSpace = kColorSpaceProPhoto;
}

bool CubeLUT::init(int kind, unsigned lutSize)
{
    type = kind;
    size = lutSize;
    table.reset(new float[valueCountFor(kind, lutSize)]);
    state = OK;
    return true;
}

bool CubeLUT::setDomainMin(float r, float g, float b)
{
    domainMin = Triple{r, g, b};
    return true;
}

bool CubeLUT::setDomainMax(float r, float g, float b)
{
    domainMax = Triple{r, g, b};
    return true;
}

bool CubeLUT::isDomainValid() const
{
    if (!domainMin || !domainMax)
        return false;
    for (int c = 0; c < 3; ++c) {
        if (!((*domainMin)[c] < (*domainMax)[c]))
            return false;
    }
    return true;
}

bool CubeLUT::hasWritableDomain() const
{
    // A LUT without bounds is refused like one with reversed bounds.
    return domainMin && domainMax && domainOrdered(*domainMin, *domainMax);
}

unsigned CubeLUT::maxSize() const
{
    if (type == 3)
        return kMaxSize3D;
    if (type == 1)
        return kMaxSize1D;
    return 0;
}

bool CubeLUT::setType(int kind)
{
    type = kind == 1 ? 1 : 3;
    return true;
}

int CubeLUT::getType() const
{
    if (state != OK)
        return 0;
    return type == 1 || type == 3 ? type : 0;
}

unsigned CubeLUT::getSize() const
{
    return state == OK ? size : 0;
}

bool CubeLUT::operator==(const CubeLUT& other) const
{
    if (type != other.type || size != other.size || !table || !other.table)
        return false;
    if ((type != 1 && type != 3) || size == 0)
        return false;
    const uint32_t count = valueCount();
    for (uint32_t i = 0; i < count; ++i) {
        if (!(table[i] == other.table[i]))
            return false;
    }
    return true;
}

ColorSpaceCode CubeLUT::colorSpaceFromComments() const
{
    static const struct
    {
        const char* text;
        ColorSpaceCode code;
    } kMarkers[] = {
        {"Created by: Adobe Photoshop Export Color Lookup Plugin", kColorSpaceAdobeRGB},
        {"COLOR_SPACE AdobeRGB", kColorSpaceAdobeRGB},
        {"COLOR_SPACE sRGB", kColorSpaceSRGB},
        {"COLOR_SPACE WideGamutRGB", kColorSpaceWideGamutRGB},
        {"COLOR_SPACE ProPhotoRGB", kColorSpaceProPhoto},
    };
    for (const QByteArray& comment : comments) {
        for (const auto& marker : kMarkers) {
            if (comment.contains(marker.text))
                return marker.code;
        }
    }
    return kColorSpaceSRGB;
}

int CubeLUT::readCube(const QString& path)
{
    std::ifstream in(path.toUtf8().toStdString(), std::ios::binary);
    if (!in) {
        state = FileReadFailed;
        return state;
    }
    in.seekg(0, std::ios::end);
    const qint64 fileSize = qint64(in.tellg());
    in.seekg(0, std::ios::beg);

    state = OK;
    title.clear();
    domainMin = kDefaultMin;
    domainMax = kDefaultMax;
    table.reset();

    // The first line end of the file fixes the separator.
    char separator = '\n';
    bool found = false;
    for (int i = 0; i < 252 && !found; ++i) {
        const int c = in.get();
        if (c == '\n') {
            found = true;
        } else if (c == '\r') {
            found = true;
            if (in.get() != '\n') {
                separator = '\r';
                std::fputs("INFO: This file uses non-compliant line separator \\r (0x0D)\n", stderr);
            }
        }
    }
    if (!found)
        state = NoLineSeparator;
    in.clear();
    in.seekg(0, std::ios::beg);

    std::string line;
    auto readLine = [&]() {
        line.clear();
        while (line.empty() || line[0] == '#') {
            if (in.eof()) {
                state = UnexpectedEnd;
                return;
            }
            if (!std::getline(in, line, separator)) {
                state = FileReadFailed;
                return;
            }
            if (!line.empty() && line[0] == '#')
                comments.append(QByteArray(line.data(), int(line.size())));
        }
    };

    int titleCount = 0, minCount = 0, maxCount = 0, sizeCount = 0;
    // Allocation is held back when the file is too short for the table; reading then fails
    // before the table would be complete.
    bool storeRows = false;
    while (state == OK) {
        readLine();
        if (state != OK)
            break;
        LineScanner scan(line);
        const std::string keyword = scan.token();
        bool argumentsFailed = false;
        if (isTableToken(keyword)) {
            break;
        } else if (keyword == "TITLE" && titleCount == 0) {
            scan.skipSpace();
            if (scan.atEnd() || scan.peek() != '"') {
                state = UnquotedTitle;
                continue;
            }
            scan.advance();
            if (scan.atEnd()) {
                argumentsFailed = true;
            } else {
                const char* start = scan.pos();
                const char* quote = static_cast<const char*>(std::memchr(start, '"', size_t(scan.end() - start)));
                title = QByteArray(start, int((quote ? quote : scan.end()) - start));
            }
            titleCount = 1;
        } else if ((keyword == "DOMAIN_MIN" && minCount == 0) || (keyword == "DOMAIN_MAX" && maxCount == 0)) {
            const bool isMin = keyword == "DOMAIN_MIN";
            Triple& bounds = isMin ? *domainMin : *domainMax;
            for (int c = 0; c < 3 && !argumentsFailed; ++c)
                argumentsFailed = !scan.readFloat(bounds[c]);
            (isMin ? minCount : maxCount) = 1;
        } else if ((keyword == "LUT_1D_SIZE" || keyword == "LUT_3D_SIZE") && sizeCount == 0) {
            const bool is3D = keyword == "LUT_3D_SIZE";
            const unsigned n = scan.readUnsigned();
            if (n < 2 || n > (is3D ? kMaxSize3D : kMaxSize1D)) {
                state = InvalidSize;
                continue;
            }
            type = is3D ? 3 : 1;
            size = n;
            table.reset();
            storeRows = fileCanHoldTextTable(fileSize, valueCount());
            if (storeRows)
                table.reset(new float[valueCount()]);
            sizeCount = 1;
        } else if (keyword.empty()) {
            continue;
        } else {
            state = BadKeyword;
            continue;
        }
        if (argumentsFailed)
            state = FileReadFailed;
    }

    if (state == OK) {
        if (sizeCount == 0)
            state = InvalidSize;
        else if (!domainOrdered(*domainMin, *domainMax))
            state = InvalidDomain;
    }

    if (state == OK) {
        const uint32_t entries = valueCount() / 3;
        for (uint32_t e = 0; e < entries && state == OK; ++e) {
            LineScanner scan(line);
            float rgb[3] = {0.0f, 0.0f, 0.0f};
            for (int c = 0; c < 3 && state == OK; ++c) {
                if (!scan.readFloat(rgb[c]))
                    state = BadTableRow;
            }
            if (storeRows)
                std::memcpy(&table[size_t(e) * 3], rgb, sizeof rgb);
            if (e + 1 < entries)
                readLine();
        }
    }
    return state;
}

int CubeLUT::writeCube(const QString& path) const
{
    // Checked before anything is created, so a refused LUT leaves no file behind.
    if (!hasWritableDomain())
        return InvalidDomain;
    if (state != OK)
        return state;

    std::string out;
    if (!title.isEmpty())
        out += "TITLE \"" + title.toStdString() + "\"\n";
    out += "# Created by CubeLUT\n";
    for (const auto* bounds : {&domainMin, &domainMax}) {
        out += bounds == &domainMin ? "DOMAIN_MIN" : "DOMAIN_MAX";
        for (float v : **bounds) {
            out += ' ';
            appendGeneral(out, v);
        }
        out += '\n';
    }

    // Written atomically: a failed write leaves the earlier file, or none, in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return FileWriteFailed;
    auto flush = [&]() {
        const bool ok = file.write(out.data(), qint64(out.size())) == qint64(out.size());
        out.clear();
        return ok;
    };
    bool ok = true;
    if (type == 3 || type == 1) {
        out += type == 3 ? "LUT_3D_SIZE " : "LUT_1D_SIZE ";
        out += std::to_string(size) + '\n';
        const uint32_t entries = valueCount() / 3;
        for (uint32_t e = 0; e < entries && ok; ++e) {
            const float* rgb = &table[size_t(e) * 3];
            appendGeneral(out, rgb[0]);
            out += ' ';
            appendGeneral(out, rgb[1]);
            out += ' ';
            appendGeneral(out, rgb[2]);
            out += '\n';
            if (type == 3 && (e + 1) % size == 0)
                out += '\n';
            if (out.size() > 65536)
                ok = flush();
        }
    }
    ok = ok && flush();
    if (!ok || !file.commit())
        return FileWriteFailed;
    return OK;
}

int CubeLUT::writeAnnotatedCube(const QString& path)
{
    if (!hasWritableDomain())
        return InvalidDomain;
    if (state != OK)
        return state;
    if (title.isEmpty())
        title = "Example LUT";

    static const char kMaker[] = "Strovan Software";
    std::string out;
    if (branded) {
        out += std::string("#  ") + kMaker + "\n#\n";
        out += "TITLE \"" + title.toStdString() + "   " + kMaker + "\"\n";
    } else {
        out += "TITLE \"" + title.toStdString() + "\"\n";
    }
    switch (int(colorSpace)) {
    case kColorSpaceAdobeRGB: out += "#COLOR_SPACE AdobeRGB\n"; break;
    case kColorSpaceSRGB: out += "#COLOR_SPACE sRGB\n"; break;
    case kColorSpaceWideGamutRGB: out += "#COLOR_SPACE WideGamutRGB\n"; break;
    case kColorSpaceProPhoto: out += "#COLOR_SPACE ProPhotoRGB\n"; break;
    default: break;
    }
    out += "#\n";
    for (const auto* bounds : {&domainMin, &domainMax}) {
        out += bounds == &domainMin ? "DOMAIN_MIN" : "DOMAIN_MAX";
        for (float v : **bounds) {
            out += ' ';
            appendFixed5(out, v);
        }
        out += '\n';
    }
    out += "#\n";
    if (type == 3 || type == 1)
        out += (type == 3 ? "LUT_3D_SIZE " : "LUT_1D_SIZE ") + std::to_string(int(size)) + '\n';
    out += "#\n";

    // Write errors are checked and a partial file is never left behind.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return FileWriteFailed;
    bool ok = true;
    const uint32_t entries = valueCount() / 3;
    for (uint32_t e = 0; e < entries && ok; ++e) {
        const float* rgb = &table[size_t(e) * 3];
        appendFixed5(out, rgb[0]);
        out += ' ';
        appendFixed5(out, rgb[1]);
        out += ' ';
        appendFixed5(out, rgb[2]);
        out += '\n';
        if (out.size() > 65536) {
            ok = file.write(out.data(), qint64(out.size())) == qint64(out.size());
            out.clear();
        }
    }
    ok = ok && file.write(out.data(), qint64(out.size())) == qint64(out.size());
    if (!ok || !file.commit())
        return FileWriteFailed;
    return OK;
}

namespace {

// Big-endian fields in the layout of Qt's data stream (strings as UTF-16, floats widened
// to doubles); the table is one block of floats as they lie in memory.
void appendU32(QByteArray& out, uint32_t v)
{
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(bytes, 4);
}

void appendString(QByteArray& out, const QByteArray& utf8)
{
    const QString text = QString::fromUtf8(utf8);
    appendU32(out, uint32_t(text.size()) * 2u);
    for (const QChar ch : text) {
        const char bytes[2] = {char(ch.unicode() >> 8), char(ch.unicode())};
        out.append(bytes, 2);
    }
}

void appendDouble(QByteArray& out, double v)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    appendU32(out, uint32_t(bits >> 32));
    appendU32(out, uint32_t(bits));
}

// Reads fields without ever asking for more than the file has left, so no count read from
// the file sizes an allocation the file cannot fill.
class BinaryReader
{
public:
    explicit BinaryReader(QFile& file) : file_(file), remaining_(file.size()) {}

    bool bytes(char* out, qint64 n)
    {
        if (n < 0 || n > remaining_ || file_.read(out, n) != n)
            return false;
        remaining_ -= n;
        return true;
    }
    bool u32(uint32_t& v)
    {
        unsigned char b[4];
        if (!bytes(reinterpret_cast<char*>(b), 4))
            return false;
        v = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
        return true;
    }
    bool i32(int32_t& v)
    {
        uint32_t u = 0;
        if (!u32(u))
            return false;
        v = int32_t(u);
        return true;
    }
    bool f64(double& v)
    {
        uint32_t hi = 0, lo = 0;
        if (!u32(hi) || !u32(lo))
            return false;
        const uint64_t bits = uint64_t(hi) << 32 | lo;
        std::memcpy(&v, &bits, sizeof v);
        return true;
    }
    bool string(QByteArray& utf8)
    {
        uint32_t count = 0;
        if (!u32(count))
            return false;
        if (count == 0xFFFFFFFFu) {
            utf8.clear();
            return true;
        }
        if (count % 2 != 0 || qint64(count) > remaining_)
            return false;
        QByteArray raw(int(count), Qt::Uninitialized);
        if (!bytes(raw.data(), count))
            return false;
        QString text(int(count / 2), Qt::Uninitialized);
        for (uint32_t i = 0; i < count / 2; ++i)
            text[int(i)] = QChar(ushort(uchar(raw[int(2 * i)]) << 8 | uchar(raw[int(2 * i + 1)])));
        utf8 = text.toUtf8();
        return true;
    }
    qint64 remaining() const { return remaining_; }

private:
    QFile& file_;
    qint64 remaining_;
};

} // namespace

int CubeLUT::writeBinary(const QString& path) const
{
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the table block is stored little-endian");
    if (state != OK)
        return state;
    if (!hasWritableDomain())
        return InvalidDomain;

    QByteArray header;
    appendString(header, title);
    appendU32(header, uint32_t(comments.size()));
    for (const QByteArray& comment : comments)
        appendString(header, comment);
    for (float v : *domainMin)
        appendDouble(header, double(v));
    for (float v : *domainMax)
        appendDouble(header, double(v));
    appendU32(header, uint32_t(type));
    appendU32(header, uint32_t(size));
    header.append(char(branded ? 1 : 0));
    const uint32_t count = valueCount();
    appendU32(header, count);

    // Written atomically: the binary form on disk is either complete or absent.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return FileWriteFailed;
    const qint64 tableBytes = qint64(count) * 4;
    if (file.write(header) != header.size()
        || (tableBytes > 0 && file.write(reinterpret_cast<const char*>(table.get()), tableBytes) != tableBytes)
        || !file.commit())
        return FileWriteFailed;
    return OK;
}

int CubeLUT::readBinary(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        state = FileReadFailed;
        return state;
    }
    BinaryReader in(file);

    QByteArray newTitle;
    int32_t commentCount = 0;
    if (!in.string(newTitle) || !in.i32(commentCount)) {
        state = FileReadFailed;
        return state;
    }
    title = newTitle;
    // A negative count reads as a large one and runs out of data.
    for (uint32_t i = 0; i < uint32_t(commentCount); ++i) {
        QByteArray comment;
        if (!in.string(comment)) {
            state = FileReadFailed;
            return state;
        }
        comments.append(comment);
    }

    double bounds[6];
    for (double& b : bounds) {
        if (!in.f64(b)) {
            state = FileReadFailed;
            return state;
        }
    }
    domainMin = Triple{float(bounds[0]), float(bounds[1]), float(bounds[2])};
    domainMax = Triple{float(bounds[3]), float(bounds[4]), float(bounds[5])};

    if (!domainOrdered(*domainMin, *domainMax)) {
        state = InvalidDomain;
        return state;
    }
    int32_t kind = 0;
    if (!in.i32(kind)) {
        state = FileReadFailed;
        return state;
    }
    type = kind;
    if (kind != 1 && kind != 3) {
        state = FileReadFailed;
        return state;
    }

    int32_t storedSize = 0;
    if (!in.i32(storedSize)) {
        state = FileReadFailed;
        return state;
    }
    size = unsigned(storedSize);
    // Sizes below 2 are refused like those above the limit: no table of them is usable.
    if (size < 2 || size > (kind == 3 ? kMaxSize3D : kMaxSize1D)) {
        state = InvalidSize;
        return state;
    }

    char brandedByte = 0;
    int32_t count = 0;
    if (!in.bytes(&brandedByte, 1) || !in.i32(count)) {
        state = FileReadFailed;
        return state;
    }
    branded = brandedByte != 0;
    if (uint32_t(count) != valueCount() || qint64(valueCount()) * 4 > in.remaining()) {
        state = FileReadFailed;
        return state;
    }
    table.reset(new float[valueCount()]);
    state = in.bytes(reinterpret_cast<char*>(table.get()), qint64(valueCount()) * 4) ? OK : FileReadFailed;
    return state;
}
