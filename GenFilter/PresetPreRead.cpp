#include "GenFilter/PresetPreRead.h"

#include "FrameworkLib/util/Util.h"

#include <QDir>
#include <QFile>

void preReadPresetFiles(const QStringList& folders)
{
    FileExtensionFilter presets;
    presets.extensions.insert(QStringLiteral("f1s"));
    for (const QString& folder : folders) {
        Util::enumerateFolderEntries(QDir(folder).absolutePath(), presets,
                                     [](const Util::FileEntry& entry) {
                                         QFile file(entry.path.filePath());
                                         if (file.open(QIODevice::ReadOnly))
                                             file.readAll();
                                     },
                                     {});
    }
}
