// Arbitrary names and contents of the files left in the crash-marker folder: the start
// counts and writes its own marker, and the end leaves no marker of a run that is over.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "GenFilter/CrashSentinel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const FuzzInput input(data, size);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 0;
    // Texts pair up as a file name and its contents; names are kept inside the folder.
    const QStringList texts = input.texts();
    for (int i = 0; i + 1 < texts.size() && i < 32; i += 2) {
        QString name = texts.at(i);
        name.replace(QLatin1Char('/'), QLatin1Char('_'));
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(texts.at(i + 1).toUtf8());
    }
    const int crashes = updateCrashSentinel(true, dir.path(), [](qint64) { return false; });
    FUZZ_CHECK(crashes >= 0);
    FUZZ_CHECK(updateCrashSentinel(false, dir.path(), [](qint64) { return false; }) == 0);
    const QStringList left = QDir(dir.path()).entryList({QStringLiteral("sentinel*")}, QDir::Files);
    FUZZ_CHECK(left.isEmpty());
    return 0;
}
