#include "GenFilter/FileNameCodec.h"

#include <QTextCodec>

namespace {

const ushort kEscapeBase = 0xDC00;

int sequenceLength(uchar lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// The code point of a complete, shortest, non-surrogate sequence at in; -1 otherwise.
int decodeSequence(const uchar* in, int available, int* length)
{
    const int n = sequenceLength(in[0]);
    if (n == 0 || n > available)
        return -1;
    int cp = in[0] & (0x7F >> n);
    for (int i = 1; i < n; ++i) {
        if ((in[i] & 0xC0) != 0x80)
            return -1;
        cp = (cp << 6) | (in[i] & 0x3F);
    }
    static const int minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return -1;
    *length = n;
    return cp;
}

void appendUtf8(QByteArray& out, uint cp)
{
    if (cp < 0x80) {
        out.append(char(cp));
    } else if (cp < 0x800) {
        out.append(char(0xC0 | (cp >> 6)));
        out.append(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.append(char(0xE0 | (cp >> 12)));
        out.append(char(0x80 | ((cp >> 6) & 0x3F)));
        out.append(char(0x80 | (cp & 0x3F)));
    } else {
        out.append(char(0xF0 | (cp >> 18)));
        out.append(char(0x80 | ((cp >> 12) & 0x3F)));
        out.append(char(0x80 | ((cp >> 6) & 0x3F)));
        out.append(char(0x80 | (cp & 0x3F)));
    }
}

class FileNameCodec : public QTextCodec
{
public:
    QByteArray name() const override { return QByteArrayLiteral("UTF-8 (file names kept as bytes)"); }
    int mibEnum() const override { return -106; } // a private number beside UTF-8's 106

protected:
    QString convertToUnicode(const char* in, int length, ConverterState* state) const override
    {
        if (state)
            return utf8()->toUnicode(in, length, state);
        return decodeFileNameBytes(in, length);
    }
    QByteArray convertFromUnicode(const QChar* in, int length, ConverterState* state) const override
    {
        if (state)
            return utf8()->fromUnicode(in, length, state);
        return encodeFileNameText(in, length);
    }

private:
    static QTextCodec* utf8() { return QTextCodec::codecForMib(106); }
};

} // namespace

QString decodeFileNameBytes(const char* in, int length)
{
    QString out;
    out.reserve(length);
    const auto* bytes = reinterpret_cast<const uchar*>(in);
    int i = 0;
    while (i < length) {
        const uchar b = bytes[i];
        if (b < 0x80) {
            out.append(QChar(ushort(b)));
            ++i;
            continue;
        }
        int n = 0;
        const int cp = decodeSequence(bytes + i, length - i, &n);
        if (cp < 0) {
            out.append(QChar(ushort(kEscapeBase + b)));
            ++i;
        } else {
            if (QChar::requiresSurrogates(uint(cp))) {
                out.append(QChar(QChar::highSurrogate(uint(cp))));
                out.append(QChar(QChar::lowSurrogate(uint(cp))));
            } else {
                out.append(QChar(ushort(cp)));
            }
            i += n;
        }
    }
    return out;
}

QByteArray encodeFileNameText(const QChar* in, int length)
{
    QByteArray out;
    out.reserve(length);
    for (int i = 0; i < length; ++i) {
        const ushort u = in[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < length && in[i + 1].isLowSurrogate()) {
            appendUtf8(out, QChar::surrogateToUcs4(u, in[i + 1].unicode()));
            ++i;
        } else if (u >= kEscapeBase + 0x80 && u <= kEscapeBase + 0xFF) {
            out.append(char(u - kEscapeBase));
        } else if (QChar::isSurrogate(u)) {
            out.append('?');
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

bool installFileNameCodec()
{
    QTextCodec* current = QTextCodec::codecForLocale();
    if (!current || current->mibEnum() != 106)
        return current && current->mibEnum() == -106;
    // Qt keeps every codec made until the process ends; it is never deleted here.
    static QTextCodec* codec = new FileNameCodec;
    QTextCodec::setCodecForLocale(codec);
    return true;
}
