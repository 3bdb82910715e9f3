#pragma once

#include <memory>

#include <QJsonObject>
#include <QObject>
#include <QString>

class LensDefringe;

// The defringe settings of an edit ('DFfr', JSON text from sidecars and presets), validated
// against the engine's ranges: the values the engine reads and the panel shows.
class DefringeSettings : public QObject
{
    Q_OBJECT

public:
    // More entries would only cost memory: each active one builds a zone per render task.
    static constexpr int kMaximumEntries = 32;

    explicit DefringeSettings(QObject* parent = nullptr);
    ~DefringeSettings() override;

    // False, keeping the settings, when the text is not a JSON object. Otherwise the object
    // replaces the settings and is validated: values clamped to their ranges, missing or
    // mistyped ones set to their defaults, entries that are not objects dropped and the
    // entries beyond kMaximumEntries left out.
    bool fromJsonString(const QString& text);
    QString toJsonString() const;
    const QJsonObject& object() const { return object_; }

    double size() const;
    double saturation() const;
    double radialWeight() const;
    double sensitivity() const;
    bool isEnabled() const;
    int entryCount() const;
    // False or −1 for an index outside the entries.
    bool isEntryActive(int i) const;
    double entryHue(int i) const;
    double entryHueShift(int i) const;
    double entryHueRange(int i) const;

    // The engine whose ranges, defaults, colour names and swatches the settings follow.
    const LensDefringe& engine() const { return *engine_; }

private:
    void validate();
    double entryValue(int i, const char* name) const;

    QJsonObject object_;
    std::unique_ptr<LensDefringe> engine_;
};
