// Arbitrary bytes as the two files of a lens-profile folder that the import reads: a
// blacklist and one profile document. The blacklist parser keeps only two-part lines; the
// import into a store in memory either accepts the file, storing exactly its readable
// records and its digest, or rejects it and stores nothing.
#include <cstddef>
#include <cstdint>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "FrameworkLib/lensprofiles/LensProfileDatabase.h"
#include "FrameworkLib/lensprofiles/LensProfileManager.h"
#include "FrameworkLib/lensprofiles/LensProfileXml.h"
#include "FrameworkLib/util/XmlParseErrors.h"
#include "FuzzCheck.h"

namespace {

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray(reinterpret_cast<const char*>(data), int(size));

    const LensProfileManager::Blacklist blacklist = LensProfileManager::parseBlacklist(bytes);
    for (auto it = blacklist.sets.cbegin(); it != blacklist.sets.cend(); ++it) {
        FUZZ_CHECK(!it.key().contains(QLatin1Char(':')));
        for (const QString& name : it.value())
            FUZZ_CHECK(!name.contains(QLatin1Char(':')) && !name.contains(QLatin1Char('\n')));
    }

    static QTemporaryDir folder;
    // Left alive at exit: its connection must not outlive Qt's own statics.
    static LensProfileDatabase& store = *new LensProfileDatabase(QStringLiteral("fuzz"), nullptr);
    if (store.path().isEmpty())
        store.open(QStringLiteral(":memory:"));
    FUZZ_CHECK(store.isReady());
    FUZZ_CHECK(writeFile(folder.filePath(QStringLiteral("profile.xml")), bytes));
    FUZZ_CHECK(writeFile(folder.filePath(QStringLiteral("KessrowBlacklist.txt")), bytes));

    const int rejected = LensProfileManager::importFolder(&store, folder.path(), QString());
    FUZZ_CHECK(rejected == 0 || rejected == 1);
    XML::LensDatabase document;
    XmlParseErrors errors;
    const bool readable = XML::readLensDatabaseDocument(bytes, document, errors);
    const bool skipped = blacklist.contains(QStringLiteral("file"), QStringLiteral("profile.xml"));
    FUZZ_CHECK(rejected == ((readable || skipped) ? 0 : 1));
    const QByteArray accepted = readable && !skipped ? bytes : QByteArray();
    FUZZ_CHECK(store.checksum() == QCryptographicHash::hash(accepted, QCryptographicHash::Md5).toHex());
    std::vector<std::unique_ptr<XML::Lens>> lenses;
    store.getAllLensProfiles(lenses);
    if (!readable || skipped)
        FUZZ_CHECK(lenses.empty());
    else
        FUZZ_CHECK(lenses.size() <= document.lensProfiles.size());
    return 0;
}
