// Arbitrary bytes read as the preset library's manifest: reading ends, and every entry it
// keeps names a preset file inside the factory or the user preset folder.
#include <memory>

#include <QDir>
#include <QTemporaryDir>

#include "FrameworkLib/presets/PresetLibraryHost.h"
#include "FrameworkLib/presets/SettingEntry.h"
#include "FrameworkLib/presets/SettingsManager.h"
#include "FuzzCheck.h"
#include "FuzzInput.h"

namespace {

class FolderHost : public PresetLibraryHost
{
public:
    explicit FolderHost(const QString& root) : root_(root) {}
    QString systemPresetRoot() const override { return root_ + QStringLiteral("/factory"); }
    QString userPresetRoot() const override { return root_ + QStringLiteral("/user"); }

private:
    QString root_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput::ensureApplication();
    static QTemporaryDir dir;
    static const bool installed = [] {
        PresetLibraryHost::install(std::make_shared<FolderHost>(dir.path()));
        return true;
    }();
    (void)installed;

    const FuzzInput input(data, size);
    SettingsManager library;
    QDir().mkpath(library.userSettingsFolder());
    QFile file(library.manifestPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(input.bytes());
    file.close();

    library.readManifest();
    const QString factory = QDir::cleanPath(library.factorySettingsFolder()) + QLatin1Char('/');
    const QString user = QDir::cleanPath(library.userSettingsFolder()) + QLatin1Char('/');
    for (const QString& key : library.keys()) {
        SettingEntry entry;
        FUZZ_CHECK(library.settingEntry(key, entry));
        const QString path = QDir::cleanPath(library.settingFilePath(key));
        FUZZ_CHECK(path.startsWith(entry.user || entry.recent ? user : factory));
    }
    return 0;
}
