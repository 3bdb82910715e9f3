#include "kslib/KSColor.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include <QColor>
#include <QVector>

#include "kslib/KSPixel.h"

namespace {

// Written at start-up on the main thread, read by render threads: a pointer-sized atomic.
std::atomic<ColorConversionFunction> g_conversion{&identityColorConversion};

const char* const kKeywords[5] = {"RGB:", "HSB:", "CMYK:", "Lab:", "Gray:"};

unsigned char lowByte(int16_t v)
{
    return static_cast<unsigned char>(uint16_t(v) & 0xFF);
}

int16_t clampTo(int16_t v, int lo, int hi)
{
    return int16_t(std::min(hi, std::max(lo, int(v))));
}

// C-style integer: optional sign, then "0x" hexadecimal, "0b" binary, a leading 0 octal,
// else decimal; reads the longest valid prefix; nothing readable gives 0.
int16_t parseInteger(const QStringRef& s)
{
    int i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    int base = 10;
    if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'b' || s[i + 1] == 'B')) {
        base = 2;
        i += 2;
    } else if (i < s.size() && s[i] == '0') {
        base = 8;
    }
    long long value = 0;
    // Once saturated the value stays put, so the rest of a long word need not be read.
    for (; i < s.size() && value < std::numeric_limits<int32_t>::max(); ++i) {
        const ushort c = s.at(i).unicode();
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        if (digit >= base)
            break;
        value = std::min<long long>(value * base + digit, std::numeric_limits<int32_t>::max());
    }
    if (negative)
        value = -value;
    return int16_t(value);
}

// The next whitespace-separated word from *pos on, advancing *pos past it; empty at the end.
QStringRef nextWord(const QString& text, int* pos)
{
    int i = *pos;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    const int start = i;
    while (i < text.size() && !text.at(i).isSpace())
        ++i;
    *pos = i;
    return text.midRef(start, i - start);
}

template <typename T> int colourChannelsOf(const Pixel<T>& p)
{
    // The value has four components: wider pixels get the first four.
    return std::min(4, std::max(0, int(p.organization.colorChannels)));
}

} // namespace

void identityColorConversion(int32_t sourceSpace, const int16_t source[4], int32_t targetSpace, int16_t target[4])
{
    if (sourceSpace == targetSpace)
        std::copy(source, source + 4, target);
}

void setColorConversionFunction(ColorConversionFunction f)
{
    g_conversion.store(f ? f : &identityColorConversion);
}

ColorConversionFunction colorConversionFunction()
{
    return g_conversion.load();
}

KSColor::KSColor(const QColor& c)
{
    const QColor rgb = c.toRgb();
    components[0] = int16_t(rgb.red());
    components[1] = int16_t(rgb.green());
    components[2] = int16_t(rgb.blue());
}

KSColor::KSColor(unsigned char r, unsigned char g, unsigned char b) : components{r, g, b, 0} {}

KSColor::KSColor(int r, int g, int b) : components{int16_t(r), int16_t(g), int16_t(b), 0} {}

KSColor::KSColor(int16_t r, int16_t g, int16_t b) : components{r, g, b, 0} {}

KSColor::KSColor(float r, float g, float b)
{
    const float in[3] = {r, g, b};
    for (int k = 0; k < 3; ++k) {
        const float v = std::min(1.0f, std::max(0.0f, in[k]));
        components[k] = int16_t(v * 255.0f);
    }
    components[3] = 0;
}

KSColor::KSColor(int32_t spaceCode, int16_t c0, int16_t c1, int16_t c2, int16_t c3)
    : space(spaceCode), components{c0, c1, c2, c3}
{}

int KSColor::componentCount() const
{
    return space == CMYK ? 4 : space == Gray ? 1 : 3;
}

bool KSColor::operator==(const KSColor& o) const
{
    if (space != o.space)
        return false;
    return std::equal(components, components + componentCount(), o.components);
}

void KSColor::normalize()
{
    if (space < RGB || space > Gray) {
        *this = KSColor();
        return;
    }
    const int n = componentCount();
    for (int k = 0; k < 4; ++k) {
        if (k >= n)
            components[k] = 0;
        else if (space == HSB && k == 0)
            components[k] = clampTo(components[k], 0, 359);
        else
            components[k] = clampTo(components[k], 0, 255);
    }
}

void KSColor::convertTo(int32_t targetSpace, int16_t out[4]) const
{
    std::fill(out, out + 4, int16_t(0));
    colorConversionFunction()(space, components, targetSpace, out);
}

void KSColor::getRgb(unsigned char& r, unsigned char& g, unsigned char& b) const
{
    int16_t c[4];
    convertTo(RGB, c);
    r = lowByte(c[0]);
    g = lowByte(c[1]);
    b = lowByte(c[2]);
}

void KSColor::getRgb(unsigned char rgb[3]) const
{
    getRgb(rgb[0], rgb[1], rgb[2]);
}

void KSColor::getRgbF(double& r, double& g, double& b) const
{
    unsigned char c[3];
    getRgb(c);
    r = c[0] / 255.0;
    g = c[1] / 255.0;
    b = c[2] / 255.0;
}

void KSColor::getRgbF(float& r, float& g, float& b) const
{
    unsigned char c[3];
    getRgb(c);
    r = float(c[0] / 255.0);
    g = float(c[1] / 255.0);
    b = float(c[2] / 255.0);
}

void KSColor::getComponents(int32_t targetSpace, unsigned char out[4]) const
{
    int16_t c[4];
    if (targetSpace == space)
        std::copy(components, components + 4, c);
    else
        convertTo(targetSpace, c);
    for (int k = 0; k < 4; ++k)
        out[k] = lowByte(c[k]);
}

void KSColor::getComponentsF(int32_t targetSpace, double out[4]) const
{
    unsigned char c[4];
    getComponents(targetSpace, c);
    for (int k = 0; k < 4; ++k)
        out[k] = c[k] / 255.0;
}

QColor KSColor::toQColor() const
{
    unsigned char c[3];
    getRgb(c);
    return QColor(c[0], c[1], c[2], 255);
}

void KSColor::toPixel(Pixel<unsigned char>& p) const
{
    int16_t c[4];
    convertTo(p.organization.colorModel, c);
    const int first = p.organization.FirstColorIndex();
    const int n = colourChannelsOf(p);
    for (int k = 0; k < n; ++k)
        p[first + k] = lowByte(c[k]);
}

void KSColor::toPixel(Pixel<unsigned short>& p) const
{
    int16_t c[4];
    convertTo(p.organization.colorModel, c);
    const int n = colourChannelsOf(p);
    for (int k = 0; k < n; ++k)
        p[k] = static_cast<unsigned short>((unsigned(lowByte(c[k])) * 32768u + 128u) / 255u);
}

void KSColor::toPixel(Pixel<float>& p) const
{
    int16_t c[4];
    convertTo(p.organization.colorModel, c);
    const int n = colourChannelsOf(p);
    for (int k = 0; k < n; ++k)
        p[k] = float(lowByte(c[k])) / 255.0f;
}

void KSColor::toPixel(Pixel<double>& p) const
{
    int16_t c[4];
    convertTo(p.organization.colorModel, c);
    const int n = colourChannelsOf(p);
    for (int k = 0; k < n; ++k)
        p[k] = lowByte(c[k]) / 255.0;
}

void KSColor::toPixelUnscaled(Pixel<double>& p) const
{
    int16_t c[4];
    convertTo(p.organization.colorModel, c);
    const int n = colourChannelsOf(p);
    for (int k = 0; k < n; ++k)
        p[k] = double(c[k]);
}

void KSColor::convertPixel(const Pixel<double>& source, Pixel<double>& target)
{
    int16_t in[4] = {0, 0, 0, 0};
    const int ns = colourChannelsOf(source);
    for (int k = 0; k < ns; ++k) {
        // Rounded and kept inside 16 bits so that wild samples cannot overflow.
        const double v = std::floor(source[k] + 0.5);
        in[k] = v != v ? int16_t(0) : int16_t(std::min(32767.0, std::max(-32768.0, v)));
    }
    int16_t out[4] = {0, 0, 0, 0};
    colorConversionFunction()(source.organization.colorModel, in, target.organization.colorModel, out);
    const int nt = colourChannelsOf(target);
    for (int k = 0; k < nt; ++k)
        target[k] = double(out[k]);
}

void KSColor::contrastingColor()
{
    unsigned char c[3];
    getRgb(c);
    const int r = c[0], g = c[1], b = c[2];
    const int M = std::max(r, std::max(g, b));
    const int m = std::min(r, std::max(g, b));
    unsigned char out[3];
    for (int k = 0; k < 3; ++k) {
        if (M > 153 || m <= 102)
            out[k] = static_cast<unsigned char>(255 - c[k]);
        else if (M - 128 > 128 - m)
            out[k] = static_cast<unsigned char>(c[k] - 100); // wraps modulo 256
        else
            out[k] = static_cast<unsigned char>(c[k] + 100);
    }
    *this = KSColor(out[0], out[1], out[2]);
}

double KSColor::invertedByteToPercent(int v)
{
    return (255 - std::min(255, std::max(0, v))) * 100 / 255.0;
}

int KSColor::percentToInvertedByte(double p)
{
    if (p < 0)
        return 255;
    if (p != p)
        return 255;
    return int((100 - std::min(p, 100.0)) * 255 / 100 + 0.5);
}

double KSColor::byteToPercent(int v)
{
    return std::min(255, std::max(0, v)) * 100 / 255.0;
}

int KSColor::percentToByte(double p)
{
    if (p < 0 || p != p)
        return 0;
    return int(std::min(p, 100.0) * 255 / 100 + 0.5);
}

QString KSColor::toString() const
{
    QString s;
    int count = 3;
    if (space >= RGB && space <= Gray) {
        s = QLatin1String(kKeywords[space]) + QLatin1Char(' ');
        count = componentCount();
    }
    for (int k = 0; k < count; ++k)
        s += QString::number(components[k]) + QLatin1Char(' ');
    return s;
}

void KSColor::fromString(const QString& text)
{
    if (text.isEmpty())
        return;
    // Only the first five words can matter: they are picked out in place, as a stored text
    // may be arbitrarily long.
    int pos = 0;
    const QStringRef keyword = nextWord(text, &pos);
    if (keyword.isEmpty())
        return;
    int found = -1;
    for (int i = 0; i < 5; ++i)
        if (keyword == QLatin1String(kKeywords[i]))
            found = i;
    if (found < 0)
        return;
    space = found;
    const int n = componentCount();
    for (int k = 0; k < n; ++k)
        components[k] = parseInteger(nextWord(text, &pos)); // an empty word (the end) reads as 0
}
