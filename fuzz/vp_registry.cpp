// Random adds, removals, deletions, moves, text additions and set restores on the keyword
// registry: no crash, every stored path keeps its ancestors stored, and the level index
// lists exactly the stored paths under each of their levels.
#include <cstddef>
#include <cstdint>

#include <QSet>
#include <QString>

#include "FrameworkLib/virtualpaths/VirtualPathsPoolPrivate.h"
#include "FuzzCheck.h"

namespace {

class Reader
{
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool atEnd() const { return pos_ >= size_; }
    int next(int count) { return atEnd() ? 0 : int(data_[pos_++]) % count; }

    // Level names that collide in letter case, share prefixes, or cannot be kept.
    VirtualPath path()
    {
        static const char* const names[] = {"a", "A", "b", "B", "ab", "Ab", "a b", "x|y", " ", "c", "C", "a;b"};
        const int levels = next(4);
        QStringList fragments;
        for (int i = 0; i < levels; ++i)
            fragments << QString::fromLatin1(names[next(int(sizeof(names) / sizeof(names[0])))]);
        return VirtualPath(VirtualPath::KeywordScheme, fragments);
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

void checkPreset(const VirtualPathsPreset& preset)
{
    const VirtualPathList paths = preset.paths();
    QSet<QString> texts;
    int indexed = 0;
    for (const VirtualPath& p : paths) {
        FUZZ_CHECK(preset.accepts(p));
        texts.insert(p.toString());
        const VirtualPath::Fragments& f = p.fragments();
        for (int n = 1; n < f.size(); ++n)
            FUZZ_CHECK(preset.contains(VirtualPath(VirtualPath::KeywordScheme, f.mid(0, n))));
        QSet<QString> levels;
        for (const QString& level : f) {
            levels.insert(level.toLower());
            const auto it = preset.fragmentIndex().constFind(level.toLower());
            FUZZ_CHECK(it != preset.fragmentIndex().constEnd() && it->contains(p.toString()));
        }
        indexed += levels.size();
    }
    int listed = 0;
    for (auto it = preset.fragmentIndex().cbegin(); it != preset.fragmentIndex().cend(); ++it) {
        FUZZ_CHECK(!it->isEmpty());
        for (const QString& text : it->keys())
            FUZZ_CHECK(texts.contains(text));
        listed += it->size();
    }
    FUZZ_CHECK(listed == indexed);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using R = VirtualPathsPoolPrivate;
    const quint32 K = VirtualPath::KeywordScheme;
    R::resetForTesting();
    R::insertPreset(VirtualPathsPreset(K, QStringLiteral("s")));
    Reader in(data, size);
    for (int op = 0; op < 64 && !in.atEnd(); ++op) {
        const QString set = in.next(2) ? QStringLiteral("s") : QString();
        switch (in.next(6)) {
        case 0: R::addVirtualPath(in.path(), set); break;
        case 1: R::removeVirtualPath(in.path(), set); break;
        case 2: R::deleteVirtualPath(in.path()); break;
        case 3: {
            const VirtualPath from = in.path();
            R::moveVirtualPath(from, in.path());
            break;
        }
        case 4: R::addVirtualPathFromText(K, in.path().fragments().join(QLatin1Char('|')), set); break;
        default: {
            VirtualPathList paths;
            for (int n = in.next(4); n > 0; --n)
                paths << in.path();
            R::restorePresets(K,
                              {VirtualPathsPreset(K, in.next(2) ? QStringLiteral("s") : QStringLiteral("t"), paths)});
            break;
        }
        }
        checkPreset(R::preset(K, QString()));
        for (const VirtualPathsPreset& p : R::presets(K))
            checkPreset(p);
    }
    R::resetForTesting();
    return 0;
}
