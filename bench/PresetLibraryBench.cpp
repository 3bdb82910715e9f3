// Loading a library of 1,000 realistic rendering presets: from the manifest (one small
// XML file) against the full folder scan that parses every preset document.
#include <benchmark/benchmark.h>

#include <memory>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/presets/AbstractSettingsScene.h"
#include "FrameworkLib/presets/PresetLibraryHost.h"
#include "FrameworkLib/presets/SettingsManager.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "FrameworkLib/settings/ParameterRegistry.h"

namespace {

constexpr int kPresets = 1000;

class BenchHost : public PresetLibraryHost
{
public:
    explicit BenchHost(const QString& root) : factory(root + "/system"), user(root + "/user") {}
    QString systemPresetRoot() const override { return factory; }
    QString userPresetRoot() const override { return user; }
    QString factory, user;
};

void declareKeys()
{
    const int misc = paramKey("Misc");
    ParameterRegistry::define(paramKey("FiMO"), QMetaType::Int, paramKey("e4cf"), "Filter Mode", 0, misc, true, false);
    ParameterRegistry::define(paramKey("SEna"), QMetaType::QString, "New Preset", "Setting Name", 0, misc, false,
                              false);
    ParameterRegistry::define(paramKey("SEca"), QMetaType::QString, "Custom", "Setting Category", 0, misc, false,
                              false);
    ParameterRegistry::define(paramKey("SEde"), QMetaType::QString, QString(), "Setting Description", 0, misc, false,
                              false);
    for (const char* key : {"SEls", "SElc", "SEld"})
        ParameterRegistry::define(paramKey(*reinterpret_cast<const char(*)[5]>(key)), QMetaType::QVariantMap,
                                  QVariantMap(), key, 0, misc, false, false);
    // Some forty tone and colour values, as a real preset carries.
    const char* tone[] = {"CFex", "CFte", "CFti", "CFch", "CFcs", "CFcw", "CFcb", "CFco", "CFsa", "CFvi",
                          "CFcl", "CFde", "CFsh", "CFhl", "CFgm", "CFbl", "CFwh", "CFtr", "CFtg", "CFtb",
                          "VIam", "VImi", "VIro", "VIfe", "GRam", "GRsz", "GRro", "SPha", "SPhs", "SPsa",
                          "SPss", "SPba", "HSLr", "HSLo", "HSLy", "HSLg", "HSLa", "HSLb", "HSLp", "HSLm"};
    for (const char* key : tone)
        ParameterRegistry::define(paramKey(*reinterpret_cast<const char(*)[5]>(key)), QMetaType::Double, 0.0, key, 0,
                                  paramKey("Basc"), true, false);
}

struct Library
{
    Library()
    {
        declareKeys();
        host = std::make_shared<BenchHost>(dir.path());
        PresetLibraryHost::install(host);
        const QString userFolder = host->user + "/Strovan";
        QDir().mkpath(host->factory + "/Strovan");
        for (int i = 0; i < kPresets; ++i) {
            MediaParams p;
            p.setValue(paramKey("FiMO"), paramKey("e4cf"));
            int k = 0;
            for (const char* key : {"CFex", "CFte", "CFti", "CFch", "CFcs", "CFcw", "CFcb", "CFco", "CFsa", "CFvi",
                                    "CFcl", "CFde", "CFsh", "CFhl", "CFgm", "CFbl", "CFwh", "CFtr", "CFtg", "CFtb",
                                    "VIam", "VImi", "VIro", "VIfe", "GRam", "GRsz", "GRro", "SPha", "SPhs", "SPsa",
                                    "SPss", "SPba", "HSLr", "HSLo", "HSLy", "HSLg", "HSLa", "HSLb", "HSLp", "HSLm"})
                p.setValue(paramKey(*reinterpret_cast<const char(*)[5]>(key)), (i * 7 + k++) % 100 / 10.0);
            const QString category = QStringLiteral("Category %1").arg(i % 25);
            const QString name = QStringLiteral("Preset %1").arg(i);
            p.setPresetInfo(name, category, QStringLiteral("A look for scenes of kind %1, warm and soft.").arg(i));
            const QString folder
                = (i % 2 ? host->factory + "/Strovan" : userFolder) + QStringLiteral("/sub%1").arg(i % 10);
            MediaParams::saveToFile(p, folder + "/" + SettingsManager::settingFileName(category, name), "Strovan");
        }
        // Write the manifest once, as the attached browser would.
        SettingsManager m;
        manifest = userFolder + "/manifest.xml";
        struct Scene : AbstractSettingsScene
        {
            explicit Scene(const SettingsManager& m) : keys(m.keyOrder()) {}
            void addSetting(const QString&, const QString&, bool, const QString&, const QString&) override {}
            void applyFilter(bool) override {}
            void clearAll() override {}
            void clearSelection() override {}
            void refreshCategoryOf(const QString&) override {}
            void removeSetting(const QString&) override {}
            void restoreExpandedCategories() override {}
            void setSelectedSetting(const QString&, bool, bool, bool) override {}
            void setSettingProperty(const QString&, int, const QVariant&) override {}
            QStringList settingKeysInOrder() const override { return keys; }
            QString selectedKey() const override { return QString(); }
            bool shownImage(PresetBrowserImage&) const override { return false; }
            QStringList keys;
        } scene(m);
        m.setScene(&scene);
        QFile f(manifest);
        f.open(QIODevice::ReadOnly);
        manifestBytes = f.readAll();
    }
    QTemporaryDir dir;
    std::shared_ptr<BenchHost> host;
    QString manifest;
    QByteArray manifestBytes;
};

Library& library()
{
    static Library l;
    return l;
}

void putManifest(bool present)
{
    Library& l = library();
    QFile::remove(l.manifest);
    if (present) {
        QFile f(l.manifest);
        f.open(QIODevice::WriteOnly);
        f.write(l.manifestBytes);
    }
}

void BM_LoadThroughManifest(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        putManifest(true);
        state.ResumeTiming();
        SettingsManager m;
        m.waitForVerification(); // the background check is part of the load's cost
        benchmark::DoNotOptimize(m.keys().size());
        if (m.keys().size() != kPresets)
            state.SkipWithError("manifest did not give the whole library");
    }
}

void BM_LoadByFullScan(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        putManifest(false);
        state.ResumeTiming();
        SettingsManager m;
        benchmark::DoNotOptimize(m.keys().size());
        if (m.keys().size() != kPresets)
            state.SkipWithError("scan did not find the whole library");
    }
}

BENCHMARK(BM_LoadThroughManifest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadByFullScan)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    PresetLibraryHost::install(nullptr);
    return 0;
}
