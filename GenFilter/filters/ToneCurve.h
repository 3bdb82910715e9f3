#pragma once

#include <array>
#include <vector>

#include <QString>

class MediaParams;

// The tone curve of an edit as four channels (0 master, 1 red, 2 green, 3 blue), each with
// control points and four tonal amounts (midtones, contrast, shadows, highlights). Read from
// and written to the channel text form "<Name>Curve: <count> <4 amounts> <x y>...". Only
// the model: evaluation belongs to the curve stages.
class ToneCurve
{
public:
    struct Point
    {
        float x;
        float y;
    };
    struct Channel
    {
        std::vector<Point> points; // ascending x, unique x
        float midtones = 0.0f;
        float contrast = 0.0f;
        float shadows = 0.0f;
        float highlights = 0.0f;
    };
    static constexpr int kMaxPoints = 25;

    ToneCurve(); // every channel the identity

    static const char* channelName(int channel); // "RGBCurve:" ...
    // Reads one channel's text; false, leaving the channel alone, when the text names another.
    bool channelFromString(int channel, const QString& text);
    // The channel's text form, written from its validated record: 2..25 points within 0..1.
    QString channelToString(int channel) const;
    // True when any channel differs from the identity: two points (0,0) and (1,1), no amounts.
    bool isActive() const;
    bool channelIsActive(int channel) const;

    std::array<Channel, 4> channels;
};

// The layer's tone curve from the four curve keys of the current layer.
ToneCurve makeToneCurve(const MediaParams& params);
