// Preset file names and the display texts of stored preset names.
#include "FrameworkLib/presets/SettingsManager.h"
#include "FrameworkLib/util/PresetNameText.h"

#include <QRegularExpression>

namespace {

// Longest file name most Linux file systems take, in bytes.
constexpr int kMaxFileNameBytes = 255;

} // namespace

QString SettingsManager::settingFolder(const QString& userRoot, const QString& folderWord, QString modeFolder,
                                       bool recent)
{
    if (recent)
        return userRoot + QLatin1Char('/') + folderWord + QLatin1Char('/') + recentFolderName() + QLatin1Char('/');
    if (modeFolder == folderWord)
        modeFolder.clear();
    QString folder = userRoot + QLatin1Char('/') + folderWord + QLatin1Char('/') + modeFolder;
    if (!modeFolder.isEmpty())
        folder += QLatin1Char('/');
    return folder;
}

QString SettingsManager::settingFileName(const QString& category, const QString& name)
{
    const QString trimmed = name.trimmed();
    const QString stem = category.isEmpty() ? trimmed : category + QStringLiteral("__") + trimmed;
    QString escaped = escapeFileName(stem + presetExtension());
    // Keep within the file system's limit: shorten the stem, never the extension, and
    // never inside a character.
    if (escaped.toUtf8().size() > kMaxFileNameBytes) {
        QString shortStem = escaped.left(escaped.size() - presetExtension().size());
        const int budget = kMaxFileNameBytes - presetExtension().toUtf8().size();
        while (!shortStem.isEmpty() && shortStem.toUtf8().size() > budget) {
            shortStem.chop(1);
            if (!shortStem.isEmpty() && shortStem.at(shortStem.size() - 1).isHighSurrogate())
                shortStem.chop(1);
        }
        escaped = shortStem + presetExtension();
    }
    return escaped;
}

QString SettingsManager::presetFilePath(const QString& category, const QString& name, const QString& userRoot,
                                        const QString& folderWord, const QString& modeFolder, bool recent)
{
    return settingFolder(userRoot, folderWord, modeFolder, recent) + settingFileName(category, name);
}

QString SettingsManager::escapeFileName(const QString& text)
{
    static const char* const replacements[][2]
        = {{"\\", "-1-"}, {":", "-2-"}, {"<", "-3-"}, {">", "-4-"},  {"/", "-5-"}, {"|", "-6-"},
           {"\"", "-7-"}, {"*", "-8-"}, {"?", "-9-"}, {"'", "-10-"}, {"  ", "_"}};
    QString result;
    result.reserve(text.size());
    // NUL and control characters have no place in a file name.
    for (const QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() != 0x7f)
            result.append(c);
    }
    for (const auto& r : replacements)
        result.replace(QLatin1String(r[0]), QLatin1String(r[1]));
    return result;
}

QString SettingsManager::presetDisplayName(const QString& text)
{
    return presetDisplayText(text);
}

QString SettingsManager::wrapTooltip(const QString& text)
{
    QString t = text;
    t.replace(QStringLiteral("\n\n"), QStringLiteral("\n\n "));
    if (t.size() < 40)
        return t;
    QStringList words = t.split(QLatin1Char(' '));
    QString result;
    int lineStart = 0;
    while (!words.isEmpty()) {
        const QString w = words.takeFirst();
        result += w;
        if (w.contains(QLatin1Char('\n')))
            lineStart = result.size();
        if (!w.endsWith(QLatin1Char('\n')))
            result += QLatin1Char(' ');
        if (!words.isEmpty() && result.size() - lineStart > 40) {
            result += QLatin1Char('\n');
            lineStart = result.size();
        }
    }
    return result;
}
