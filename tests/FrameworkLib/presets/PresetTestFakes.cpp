#include "PresetTestFakes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "FrameworkLib/core/AppFolders.h"
#include "FrameworkLib/presets/SettingsManager.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "TestParameters.h"

namespace {

QString codeText(int code)
{
    QString text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text.append(QChar(char((code >> shift) & 0xff)));
    return text;
}

} // namespace

void FakeSettingsScene::addSetting(const QString& key, const QString&, bool, const QString& name,
                                   const QString& tooltip)
{
    items.removeAll(key);
    items.append(key);
    names.insert(key, name);
    tooltips.insert(key, tooltip);
}

void FakeSettingsScene::setSettingProperty(const QString& key, int code, const QVariant& value)
{
    if (items.contains(key))
        properties[key].insert(codeText(code), value);
}

bool FakeSettingsScene::shownImage(PresetBrowserImage& out) const
{
    if (!hasImage)
        return false;
    out = image;
    return true;
}

FakePresetHost::FakePresetHost(const QString& root)
    : factoryRoot(root + QStringLiteral("/system/Kessrow/Strovan 5")),
      userRoot(root + QStringLiteral("/user/Kessrow/Strovan 5"))
{
    QDir().mkpath(factoryRoot);
    QDir().mkpath(userRoot);
}

bool FakePresetHost::editPresetInfo(PresetInfoRequest& request)
{
    const bool accepted = dialog(request);
    dialogRequests.append(request);
    return accepted;
}

bool FakePresetHost::confirmReplace(const QString& path, const QString& name)
{
    if (!QFileInfo::exists(path))
        return true;
    replaceQuestions.append(name);
    return replaceAnswer;
}

bool FakePresetHost::moveToTrash(const QString& path)
{
    if (!trashWorks)
        return false;
    trashed.append(path);
    trashedContents.append(readAll(path));
    const bool removed = QFile::remove(path);
    if (afterTrash)
        afterTrash();
    return removed;
}

PresetWorld::PresetWorld() : host(std::make_shared<FakePresetHost>(temp.path()))
{
    declareTestParameters();
    AppFolders::instance().setLanguageCode(QString());
    PresetLibraryHost::install(host);
}

PresetWorld::~PresetWorld()
{
    PresetLibraryHost::install(nullptr);
}

MediaParams presetParams(const QString& category, const QString& name, const QString& description, int filterMode)
{
    MediaParams p;
    p.setValue(paramKey("FiMO"), filterMode);
    p.setValue(paramKey("CFex"), 0.5);
    p.setPresetInfo(name, category, description);
    return p;
}

QString PresetWorld::writePreset(const QString& folder, const QString& relativePath, const QString& category,
                                 const QString& name, const QString& description, int filterMode) const
{
    const QString path = folder + QLatin1Char('/') + relativePath;
    QDir().mkpath(QFileInfo(path).absolutePath());
    MediaParams::saveToFile(presetParams(category, name, description, filterMode), path, QStringLiteral("Strovan"));
    return path;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
