#pragma once

#include <memory>

#include <QList>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QVariant>

#include "FrameworkLib/mediaitems/DisplayParams.h"
#include "FrameworkLib/mediaitems/MediaParamsLayer.h"

class QDebug;

// Text forms of edit parameters a reader accepts.
enum ParamsTextForm
{
    ParamsJson = 0,
    ParamsXml = 1,
    ParamsDetect = 2
};

// The layered edit parameters of one image or one rendering preset: an ordered
// list of layers over a base layer that holds what applies to the whole image,
// the current layer that plain reads and writes address, and the display state.
// A value type with implicitly shared containers; a thread works on its own copy.
// A key that no layer holds reads as its registry default.
class MediaParams
{
public:
    static constexpr quint32 kCurrentVersion = 20190901;
    // Texts larger than this are refused by every reader: they come from files and peers.
    static constexpr int kMaxTextBytes = 32 * 1024 * 1024;

    MediaParams();
    MediaParams(const MediaParams& o);
    MediaParams& operator=(const MediaParams& o);
    // Layers, base layer, current layer and version; names, valid flag and display state do not count.
    bool operator==(const MediaParams& o) const;
    bool operator!=(const MediaParams& o) const { return !(*this == o); }

    static const QSet<int>& baseOnlyKeys();
    static const QList<int>& baseOnlyKeysAscending();
    static const QList<int>& presetInfoKeys();
    static const QSet<int>& layerAttributeKeys();
    static bool isBaseOnlyKey(int key);

    QString setName() const { return setName_; }
    void setSetName(const QString& n) { setName_ = n; }
    QString filterName() const { return filterName_; }
    void setFilterName(const QString& n) { filterName_ = n; }
    quint32 version() const { return version_; }
    void setVersion(quint32 v) { version_ = v; }
    bool isValid() const { return valid_; }
    void setValid(bool v) { valid_ = v; }

    const DisplayParams& displayParams() const { return display_; }
    DisplayParams& displayParams() { return display_; }
    const MediaParamsLayer& baseLayer() const { return base_; }

    // Reading and writing values.
    QVariant value(int key) const { return valueInLayer(key, current_); }
    QVariant valueInLayer(int key, int layerIndex) const;
    void setValue(int key, const QVariant& value) { setValueInLayer(current_, key, value); }
    void setValueInLayer(int layerIndex, int key, const QVariant& value);
    void setValueInLayer(int layerIndex, int key, QVariant&& value);
    bool remove(int key) { return removeInLayer(key, current_); }
    bool removeInLayer(int key, int layerIndex);
    bool removeFromAllLayers(int key);
    // Whether the current layer's or the base layer's own map holds the key.
    bool isSet(int key) const;
    void applyLayer(const MediaParamsLayer& layer);
    void applyParams(const MediaParams& source, bool intoCurrentLayer, QSet<int>& changedKeys);

    // Layers.
    int layerCount() const { return layers_.size(); }
    int currentLayer() const { return current_; }
    bool isValidLayerIndex(int index) const { return index >= 0 && index < layers_.size(); }
    void setCurrentLayer(int index);
    void setCurrentLayerCreating(int index);
    MediaParamsLayer layer(int index) const;
    MediaParamsLayer currentLayerData() const { return layer(current_); }
    void setLayer(int index, const MediaParamsLayer& layer);
    void setCurrentLayerData(const MediaParamsLayer& layer) { setLayer(current_, layer); }
    MediaParamsLayer addLayer();
    void insertLayer(int index, bool makeCurrent);
    void duplicateCurrentLayer();
    void removeLayer(int index);
    void moveLayers(int from, int count, int to);
    void clearCurrentLayer();
    void clearPresetInfoInLayer(int index);
    int firstVisibleLayer() const;

    // Defaults.
    MediaParams withCurrentLayerDefaults() const;
    void fillDefaults(bool allLayers);
    void removeDefaults();

    void setPresetInfo(const QString& name, const QString& category, const QString& description);

    bool isEmpty() const;
    bool hasEdits() const;
    int processEngineVersion(int layerIndex = -1) const;
    bool hasCropOrSpotFix() const;
    void clear();
    void clearKeepingCropAndSpotFix();

    // Stable across runs and machines: the preview cache keys rendered images on it.
    quint32 hash() const;

    // Looser comparison: a key missing on one side equals its registry default on the other.
    bool isEquivalent(const MediaParams& other) const;

    // Documents.
    static QString Serialize(const MediaParams& params, bool readable, const QString& filterName, bool keepAllKeys);
    MediaParams settingCopy(bool stripStateKeys) const;
    QByteArray writeDocument(const QString& filterName, bool annotate) const;
    static bool Deserialize(const QString& text, MediaParams& params, ParamsTextForm form);
    static bool parse(const QByteArray& bytes, MediaParams& params, ParamsTextForm form, bool preferDefaultLanguage);
    static bool readJsonDocument(const QByteArray& bytes, MediaParams& params);
    // The JSON reader for every form through Qt's parser; readJsonDocument tries a quicker
    // reader of the compact form first and reads everything else with this one.
    static bool readJsonDocumentGeneral(const QByteArray& bytes, MediaParams& params);
    static bool readXmlDocument(const QString& text, MediaParams& params);
    static bool saveToFile(const MediaParams& params, const QString& path, const QString& filterName);
    static bool loadFromFile(const QString& path, MediaParams& params, bool preferDefaultLanguage);

    // Per-language preset texts.
    void mergeLocaleEntry(int layerIndex, const QString& language, const QString& name, const QString& category,
                          const QString& description);
    bool resolvePresetInfo(bool preferDefaultLanguage);
    void convertLegacyPresetInfo(const QString& name, const QString& category, const QString& description,
                                 const QString& lname, const QString& lcat, const QString& ldesc);
    bool localizedPresetInfo(const QString& filterName, QString& name, QString& category, QString& description) const;

    friend QDebug operator<<(QDebug dbg, const MediaParams& params);

private:
    friend class CompactParamsReader;

    void readFlatObject(const class QJsonObject& object);
    template <typename V> void storeValue(int layerIndex, int key, V&& value);

    QString setName_;
    QString filterName_;
    quint32 version_ = kCurrentVersion;
    bool valid_ = true;
    QList<MediaParamsLayer> layers_;
    MediaParamsLayer base_;
    int current_ = 0;
    DisplayParams display_;
};

using MediaParamsPtr = std::shared_ptr<MediaParams>;

// The product's full name written as a document's set name.
QString mediaParamsProductName();

QDebug operator<<(QDebug dbg, const MediaParams& params);

Q_DECLARE_METATYPE(MediaParams)
Q_DECLARE_METATYPE(MediaParamsPtr)
