#pragma once

#include <QString>

// Every key of the application settings, in one place. Store "native" is a
// default-constructed QSettings, store "shared" is SharedSettings; every key below sits in
// the group FilterDialog unless its comment names another group or says top level. The
// header lives with the lowest services so that every library can name its keys; the
// stores themselves are the settings library's. Each including file gets its own copies
// of the strings, built when the program starts.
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
// native, top level, bool, default true: metadata of files on network and removable volumes read block-wise
const QString CanUseBlockIO = QStringLiteral("canUseBlockIO");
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
// shared, bool, default false: a timing line per render stage in the log
const QString ProfileRenderStage = QStringLiteral("Profile RenderStage");
// native, locale name, default empty (the system's language)
const QString Locale = QStringLiteral("Locale");
// shared, string list: programs that start this one as their external editor
const QString ExternalEditorHosts = QStringLiteral("externalEditorHosts");
// shared, string list: hosts whose starts run as an external editor all the same
const QString ExternalEditorOverrides = QStringLiteral("externalEditorOverrides");
// shared, string list: hosts whose starts run standalone all the same
const QString StandaloneOverrides = QStringLiteral("standaloneOverrides");
// native, subgroup of the product filter's folder word, folder path: the last preset export
const QString ExportFolder = QStringLiteral("Export Folder");

// native, group SharedSettings, bool, default false: migrate from an earlier edition again
const QString SharedSettingsGroup = QStringLiteral("SharedSettings");
const QString ForceMigration = QStringLiteral("ForceMigration");

// shared, group PanelMaster-MainWindow, string lists of the panels docked top right and left
const QString PanelMasterMainWindow = QStringLiteral("PanelMaster-MainWindow");
const QString DockTopRight = QStringLiteral("DockTopRight");
const QString DockTopLeft = QStringLiteral("DockTopLeft");

// shared, group SpeedTiming, int, default 0: speed-timing lines in the log when positive
const QString SpeedTiming = QStringLiteral("SpeedTiming");
const QString SpeedTimingEnabled = QStringLiteral("SpeedTimingEnabled");

// native, group GenFilterDebugUtil, bool: what a failed internal check does
const QString DebugUtil = QStringLiteral("GenFilterDebugUtil");
const QString ShowDebugConsoleOnAssert = QStringLiteral("showDebugConsoleOnAssert"); // default true
const QString BreakOnAssert = QStringLiteral("breakOnAssert"); // default false
const QString DisableOnAssert = QStringLiteral("disableOnAssert"); // default false

// Defaults of the keys whose default is a plain value.
constexpr int FavorSpeedFactorDefault = 50;
constexpr int DiskCacheSizeDefault = 5120;
constexpr int OutputOnNewLayerDefault = 1;

} // namespace SettingsKeys
