// The keyword manager's file and documents: `gen out` writes a KeywordManager.json of 50 sets
// over 20,000 keywords (three levels); `store in out` loads it as the manager does (read,
// decode, insert each set into the registry) and saves it again (encode, write through a
// temporary file with the backup kept); `text` exports the 20,000 keywords as tab-indented
// text and reads the text back; `keystroke` times one filter keystroke over the keyword
// panel's tree holding them all. Run bench/keyword_store.sh to time `store` beside jq.
#include <cstdio>
#include <cstring>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "FrameworkLib/collections/CollectionsFile.h"
#include "FrameworkLib/collections/KeywordSetModel.h"
#include "FrameworkLib/collections/KeywordSetsFile.h"
#include "FrameworkLib/virtualpaths/VirtualPathsPoolPrivate.h"

namespace {

VirtualPathList keywords()
{
    VirtualPathList out;
    out.reserve(20000);
    for (int i = 0; i < 20000; ++i)
        out << VirtualPath(VirtualPath::KeywordScheme,
                           QStringList{QStringLiteral("Topic %1").arg(i / 2000),
                                       QStringLiteral("Group %1").arg(i / 100), QStringLiteral("Keyword %1").arg(i)});
    return out;
}

int generate(const char* out)
{
    const VirtualPathList all = keywords();
    QList<VirtualPathsPreset> sets;
    for (int s = 0; s < 50; ++s)
        sets << VirtualPathsPreset(VirtualPath::KeywordScheme, QStringLiteral("Set %1").arg(s), all.mid(s * 400, 400));
    return CollectionsFile::save(QString::fromLocal8Bit(out), KeywordSetsFile::encode(sets)) ? 0 : 1;
}

int store(const char* in, const char* out)
{
    QElapsedTimer clock;
    clock.start();
    QList<KeywordSetsFile::Set> sets;
    const auto load = CollectionsFile::loadWith(
        QString::fromLocal8Bit(in), [&](const QByteArray& bytes) { return KeywordSetsFile::decode(bytes, &sets); });
    if (load != CollectionsFile::Load::Loaded)
        return 1;
    int count = 0;
    for (const KeywordSetsFile::Set& set : qAsConst(sets)) {
        if (VirtualPathsPoolPrivate::insertPreset(VirtualPathsPreset(VirtualPath::KeywordScheme, set.name)))
            count += VirtualPathsPoolPrivate::addVirtualPaths(set.keywords, set.name).size();
    }
    const qint64 loadMs = clock.restart();
    const QByteArray bytes = KeywordSetsFile::encode(VirtualPathsPoolPrivate::presets(VirtualPath::KeywordScheme));
    if (!CollectionsFile::save(QString::fromLocal8Bit(out), bytes))
        return 1;
    std::fprintf(stderr, "load %lld ms (%d sets, %d keywords), save %lld ms\n", static_cast<long long>(loadMs),
                 int(sets.size()), count, static_cast<long long>(clock.elapsed()));
    return 0;
}

int text()
{
    const VirtualPathList all = keywords();
    QElapsedTimer clock;
    clock.start();
    const QByteArray bytes = KeywordSetsFile::keywordsToText(QStringLiteral("All"), all);
    const qint64 exportMs = clock.restart();
    const VirtualPathList back = KeywordSetsFile::decodeText(KeywordSetsFile::textLines(bytes));
    std::printf("text export of 20,000 keywords: %lld ms (%d bytes); import: %lld ms (%d keywords)\n",
                static_cast<long long>(exportMs), int(bytes.size()), static_cast<long long>(clock.elapsed()),
                int(back.size()));
    return back.size() >= all.size() ? 0 : 1;
}

int keystroke()
{
    const VirtualPathList all = keywords();
    KeywordSetModel model;
    model.setAllKeywords(all);
    for (int s = 0; s < 50; ++s) {
        for (const VirtualPath& k : all.mid(s * 400, 400))
            model.insertKeyword(k, QStringLiteral("Set %1").arg(s));
    }
    KeywordSetProxyModel proxy(&model);
    proxy.setFilter(QStringLiteral("Keyword 1234"));
    QElapsedTimer clock;
    clock.start();
    proxy.setFilter(QStringLiteral("Keyword 12345"));
    // What an expanded view asks for: every shown row.
    int shown = 0;
    QList<QModelIndex> stack{QModelIndex()};
    while (!stack.isEmpty()) {
        const QModelIndex parent = stack.takeLast();
        for (int row = 0; row < proxy.rowCount(parent); ++row) {
            ++shown;
            stack << proxy.index(row, 0, parent);
        }
    }
    std::printf("one filter keystroke over %d keywords in All and 50 sets: %lld ms (%d rows shown, %d walks)\n",
                int(all.size()), static_cast<long long>(clock.elapsed()), shown, proxy.walkCount());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "gen") == 0)
        return generate(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "store") == 0)
        return store(argv[2], argv[3]);
    if (argc == 2 && std::strcmp(argv[1], "text") == 0)
        return text();
    if (argc == 2 && std::strcmp(argv[1], "keystroke") == 0)
        return keystroke();
    std::fprintf(stderr, "usage: %s gen out.json | store in.json out.json | text | keystroke\n", argv[0]);
    return 2;
}
