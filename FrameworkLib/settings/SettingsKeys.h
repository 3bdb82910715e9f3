#pragma once

#include <QString>

// Keys of the application settings that many source files share. Store "native" is a
// default-constructed QSettings, store "shared" is SharedSettings; every key below sits in
// the group FilterDialog unless its comment says top level. Each including file gets its
// own copies of the strings, built when the program starts.
namespace SettingsKeys {

const QString FilterDialog = QStringLiteral("FilterDialog");

// native, top level, int percent, default 50
const QString FavorSpeedFactor = QStringLiteral("Favor Speed Factor");
// native, top level, int MiB, default SharedSettings::defaultRamCacheSize()
const QString RamCacheSize = QStringLiteral("Ram Cache Size");
// native, top level, int MiB, default 5120
const QString DiskCacheSize = QStringLiteral("Disk Cache Size");
// shared, bool, default false; removed by the migration from an earlier edition
const QString UserSettingsImported = QStringLiteral("User Settings Imported");
// shared, int 0 or 1, default 1
const QString OutputOnNewLayer = QStringLiteral("Output On New Layer");
// native, top level, folder path, default AppFolders::userApplicationSupportFolder()
const QString UserFolder = QStringLiteral("User Folder");
// shared, bool, default true
const QString TooltipsEnabled = QStringLiteral("TooltipsEnabled");
// shared, bool, default true
const QString HoverWholePreviewEnabled = QStringLiteral("hoverWholePreviewEnabled");
// shared, bool, default true
const QString ScrollForBrushSizingEnabled = QStringLiteral("scrollForBrushSizingEnabled");
// shared, bool, default false; absent until the user answered the consent banner
const QString AnalyticsEnabled = QStringLiteral("AnalyticsEnabled");
// shared, bool, default true. The misspelling is what stored settings carry: keep it.
const QString UnsavedWarningEnabled = QStringLiteral("UsnavedWarningEnabled");
// shared, subgroup of the product filter's folder word ("Strovan"), bool, default false
const QString DisableGrain = QStringLiteral("Disable Grain");
// native, top level, bool, default false
const QString ForceSRGBDefaultColorSpace = QStringLiteral("Force sRGB Default Color Space");
// shared, bool, default false
const QString ForceQuickSidecarFlush = QStringLiteral("ForceQuickSidecarFlush");
// shared, bool, default false
const QString DisableIngest = QStringLiteral("DisableIngest");
// shared, bool, default false
const QString StripVirtualCopiesEnabled = QStringLiteral("StripVirtualCopiesEnabled");
// shared, folder path, default SharedSettings::defaultCorruptedSidecarBackupPath()
const QString CorruptedSidecarBackupPath = QStringLiteral("CorruptedSidecarBackupPath");
// shared, int milliseconds, default 0
const QString ImportLatencyMs = QStringLiteral("ImportLatencyMs");

// Defaults of the keys whose default is a plain value.
constexpr int FavorSpeedFactorDefault = 50;
constexpr int DiskCacheSizeDefault = 5120;
constexpr int OutputOnNewLayerDefault = 1;

} // namespace SettingsKeys
