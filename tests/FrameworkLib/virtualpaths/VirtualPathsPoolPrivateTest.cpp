#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "FrameworkLib/virtualpaths/VirtualPathsPoolPrivate.h"
#include "RegistryTestSupport.h"

using namespace registrytest;
using R = VirtualPathsPoolPrivate;
using Kind = VirtualPathsPoolPrivate::VirtualPathPoolEvent::Kind;

namespace {

struct Registry : ::testing::Test
{
    Registry() { R::resetForTesting(); }
    ~Registry() override
    {
        recorder.take();
        R::resetForTesting();
    }
    QStringList all(quint32 scheme = VirtualPath::KeywordScheme) { return texts(R::virtualPaths(scheme, {})); }
    void addSet(const QString& id, const VirtualPathList& paths)
    {
        ASSERT_TRUE(R::insertPreset(VirtualPathsPreset(VirtualPath::KeywordScheme, id, paths)));
    }

    Recorder recorder;
};

const QString kAnimals = QStringLiteral("kywd:||Animals|");
const QString kMammals = QStringLiteral("kywd:||Animals|Mammals|");
const QString kDog = QStringLiteral("kywd:||Animals|Mammals|Dog|");

} // namespace

TEST_F(Registry, RegistersEachLevelOnceUnderTheFirstSpelling)
{
    EXPECT_EQ(R::addVirtualPath(kw({"Animals", "Mammals", "Dog"})).toString(), kDog);
    auto seen = recorder.take();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].kind, Kind::Added);
    EXPECT_EQ(seen[0].vps, QStringList({kAnimals, kMammals, kDog}));
    EXPECT_EQ(seen[0].scheme, quint32(VirtualPath::KeywordScheme));

    R::addVirtualPath(kw({"Animals", "Cat"}));
    seen = recorder.take();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].vps, QStringList({"kywd:||Animals|Cat|"}));

    // Another letter case registers nothing and answers the stored spelling.
    EXPECT_EQ(R::addVirtualPath(kw({"animals", "mammals", "dog"})).toString(), kDog);
    EXPECT_TRUE(recorder.take().isEmpty());
    EXPECT_TRUE(R::contains(kw({"ANIMALS", "mammals"})));
    EXPECT_EQ(R::virtualPath(kw({"animals", "mammals"}), {}).toString(), kMammals);
}

// A new level below a stored ancestor takes the ancestor's spelling, so a removal of the
// ancestor in either spelling takes the whole subtree and leaves no orphan.
TEST_F(Registry, NewLevelsFollowTheStoredAncestorSpelling)
{
    R::addVirtualPath(kw({"Animals", "Dog"}));
    EXPECT_EQ(R::addVirtualPath(kw({"animals", "Cat"})).toString(), QStringLiteral("kywd:||Animals|Cat|"));
    recorder.take();

    for (const QString& spelling : {QStringLiteral("Animals"), QStringLiteral("animals")}) {
        SCOPED_TRACE(spelling.toStdString());
        R::addVirtualPath(kw({"Animals", "Dog"}));
        R::addVirtualPath(kw({"animals", "Cat"}));
        recorder.take();
        EXPECT_TRUE(R::removeVirtualPath(kw({spelling})));
        EXPECT_TRUE(all().isEmpty()) << all().join(' ').toStdString();
        const auto seen = recorder.take();
        ASSERT_EQ(seen.size(), 1);
        EXPECT_EQ(seen[0].kind, Kind::Removed);
        EXPECT_EQ(seen[0].vps.size(), 3);
    }
}

TEST_F(Registry, RemovalTakesDescendantsFirstAndSparesLookalikeSiblings)
{
    R::addVirtualPath(kw({"Animals", "Mammals", "Dog"}));
    R::addVirtualPath(kw({"Animalsx"}));
    R::addVirtualPath(kw({"Animals > x"}));
    recorder.take();

    EXPECT_TRUE(R::removeVirtualPath(kw({"Animals"})));
    const auto seen = recorder.take();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].vps, QStringList({kDog, kMammals, kAnimals}));
    EXPECT_EQ(all(), QStringList({"kywd:||Animals > x|", "kywd:||Animalsx|"}));
    EXPECT_FALSE(R::removeVirtualPath(kw({"Animals"})));
}

TEST_F(Registry, DeleteAnnouncesEachSetBeforeTheDeletion)
{
    const QUuid id = QUuid::createUuid();
    EXPECT_TRUE(R::deleteVirtualPath(kw({"Nowhere"}), id));
    auto seen = recorder.take();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].kind, Kind::Deleted);
    EXPECT_EQ(seen[0].requestId, id);

    R::addVirtualPath(kw({"Trip", "Rome"}));
    addSet("one", {kw({"Trip", "Rome"})});
    addSet("two", {kw({"Trip"})});
    addSet("three", {kw({"Other"})});
    recorder.take();
    EXPECT_TRUE(R::deleteVirtualPath(kw({"Trip"}), id));
    seen = recorder.take();
    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen[0].kind, Kind::Removed);
    EXPECT_EQ(seen[1].kind, Kind::Removed);
    EXPECT_EQ(seen[2].kind, Kind::Deleted);
    EXPECT_EQ(seen[2].vps, QStringList({"kywd:||Trip|"}));
    for (const auto& s : seen)
        EXPECT_EQ(s.requestId, id);
    EXPECT_TRUE(R::virtualPaths(VirtualPath::KeywordScheme, "one").isEmpty());
    EXPECT_TRUE(R::contains(kw({"Other"}), "three"));
    EXPECT_TRUE(all().isEmpty());
}

TEST_F(Registry, MoveCreatesTheTargetEverywhereAndAnnouncesEveryPair)
{
    R::addVirtualPath(kw({"A", "B", "E"}));
    addSet("set", {kw({"A", "B"})});
    recorder.take();

    EXPECT_TRUE(R::moveVirtualPath(kw({"A", "B"}), kw({"C", "D"})));
    const auto seen = recorder.take();
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].kind, Kind::Renamed);
    EXPECT_EQ(seen[0].presetId, QStringLiteral("set"));
    EXPECT_EQ(seen[0].pairs.size(), 1);
    EXPECT_EQ(seen[1].kind, Kind::Moved);
    ASSERT_EQ(seen[1].pairs.size(), 1);
    EXPECT_EQ(seen[1].pairs[0], qMakePair(QString("kywd:||A|B|"), QString("kywd:||C|D|")));
    EXPECT_EQ(all(), QStringList({"kywd:||A|", "kywd:||C|", "kywd:||C|D|", "kywd:||C|D|E|"}));
    EXPECT_EQ(texts(R::virtualPaths(VirtualPath::KeywordScheme, "set")),
              QStringList({"kywd:||A|", "kywd:||C|", "kywd:||C|D|"}));
}

// Paths that would match more than they name, or that cannot be kept, change nothing.
TEST_F(Registry, RefusesPathsThatCannotBeKept)
{
    R::addVirtualPath(kw({"A", "B"}));
    R::addVirtualPath(kw({"C"}));
    addSet("set", {});
    recorder.take();
    const VirtualPath noLevels(VirtualPath::KeywordScheme, VirtualPath::Fragments());
    const VirtualPath piped(VirtualPath::KeywordScheme, VirtualPath::Fragments{"A|B"});
    const VirtualPath folder(FolderString(QStringLiteral("/a/b/")));

    EXPECT_FALSE(R::addVirtualPath(noLevels).isValid());
    EXPECT_FALSE(R::addVirtualPath(piped).isValid());
    EXPECT_FALSE(R::addVirtualPath(folder).isValid());
    EXPECT_FALSE(R::moveVirtualPath(noLevels, kw({"X"})));
    EXPECT_FALSE(R::moveVirtualPath(kw({"A"}), kw({"a", "B", "Z"})));
    EXPECT_FALSE(R::moveVirtualPath(kw({"A"}), coll({"A"})));
    EXPECT_FALSE(R::deleteVirtualPath(noLevels));
    EXPECT_FALSE(R::deleteVirtualPath(piped));
    EXPECT_FALSE(R::removeVirtualPath(noLevels));
    EXPECT_FALSE(R::removeVirtualPath(piped));
    EXPECT_TRUE(R::addVirtualPaths({kw({"Q"}), coll({"R"})}).isEmpty());
    EXPECT_FALSE(R::removePreset(VirtualPath::KeywordScheme, {}));
    EXPECT_FALSE(R::changePresetId(VirtualPath::KeywordScheme, {}, "x"));
    EXPECT_FALSE(R::changePresetId(VirtualPath::KeywordScheme, "set", {}));
    EXPECT_FALSE(R::insertPreset(VirtualPathsPreset(VirtualPath::KeywordScheme, "set")));
    EXPECT_FALSE(R::removePreset(VirtualPath::KeywordScheme, "absent"));
    addSet("other", {});
    EXPECT_FALSE(R::changePresetId(VirtualPath::KeywordScheme, "set", "other"));
    recorder.take();

    // A set that does not exist receives nothing and is not made.
    R::addVirtualPath(kw({"New"}), "absent");
    EXPECT_EQ(recorder.takeKinds(), QList<int>({Kind::Added}));
    EXPECT_EQ(R::presetIds(VirtualPath::KeywordScheme), QList<QString>({"other", "set"}));

    EXPECT_TRUE(recorder.take().isEmpty());
    EXPECT_EQ(all(), QStringList({"kywd:||A|", "kywd:||A|B|", "kywd:||C|", "kywd:||New|"}));
    EXPECT_TRUE(R::addVirtualPath(kw({"C"})).isValid());
}

TEST_F(Registry, NamedSetsGetPathsAfterTheDefaultSet)
{
    addSet("set", {});
    recorder.take();
    R::addVirtualPath(kw({"A", "B"}), "set");
    EXPECT_EQ(recorder.takeKinds(), QList<int>({Kind::Added, Kind::Inserted}));
    R::addVirtualPath(kw({"A", "B"}), "set");
    EXPECT_TRUE(recorder.take().isEmpty());
    R::addVirtualPath(kw({"A", "C"}));
    EXPECT_EQ(recorder.takeKinds(), QList<int>({Kind::Added}));

    const VirtualPathList stored = R::addVirtualPaths({kw({"a", "b"}), kw({"Z"})}, "set");
    EXPECT_EQ(texts(stored), QStringList({"kywd:||A|B|", "kywd:||Z|"}));
    const auto seen = recorder.take();
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].vps, QStringList({"kywd:||Z|"}));
    EXPECT_EQ(seen[1].kind, Kind::Inserted);
    EXPECT_EQ(seen[1].vps, QStringList({"kywd:||Z|"}));
}

TEST_F(Registry, TextResolvesToAStoredLevelOrANewKeyword)
{
    R::addVirtualPath(kw({"Animals", "Dog"}));
    recorder.take();
    struct Case
    {
        QString text;
        QString expected;
        bool added;
    };
    const Case cases[] = {
        {"dog", "kywd:||Animals|Dog|", false},
        {"  Animals ", "kywd:||Animals|", false},
        {"Bird", "kywd:||Bird|", true},
        {"Zoo | Lion", "kywd:||Zoo|Lion|", true}, // levels joined as in files
        {"Animals|cat", "kywd:||Animals|cat|", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(R::addVirtualPathFromText(VirtualPath::KeywordScheme, c.text).toString(), c.expected);
        EXPECT_EQ(recorder.takeKinds(), c.added ? QList<int>({Kind::Added}) : QList<int>());
    }
    EXPECT_FALSE(R::addVirtualPathFromText(VirtualPath::KeywordScheme, " | ").isValid());
    EXPECT_FALSE(R::addVirtualPathFromText(VirtualPath::FolderScheme, "x").isValid());
    EXPECT_TRUE(recorder.take().isEmpty());
}

TEST_F(Registry, RestorePostsOnlyWhatChanged)
{
    R::addVirtualPath(kw({"A"}));
    R::addVirtualPath(kw({"B"}));
    addSet("old", {kw({"A"})});
    recorder.take();
    const quint32 K = VirtualPath::KeywordScheme;

    // Same content under a new id: a rename.
    R::restorePresets(K, {VirtualPathsPreset(K, "new", {kw({"A"})})});
    auto seen = recorder.take();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].kind, Kind::PresetIdChanged);
    EXPECT_EQ(seen[0].presetId, QStringLiteral("new"));
    EXPECT_EQ(seen[0].oldPresetId, QStringLiteral("old"));

    // Another content under another id: removed, then inserted.
    R::restorePresets(K, {VirtualPathsPreset(K, "other", {kw({"B"})})});
    EXPECT_EQ(recorder.takeKinds(), QList<int>({Kind::PresetRemoved, Kind::PresetInserted}));

    // A set that gained a keyword new to the registry, and one it knew.
    R::restorePresets(K, {VirtualPathsPreset(K, "other", {kw({"B"}), kw({"C"})})});
    seen = recorder.take();
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].kind, Kind::Added);
    EXPECT_EQ(seen[1].kind, Kind::Inserted);
    EXPECT_EQ(seen[1].vps, QStringList({"kywd:||C|"}));
    R::restorePresets(K, {VirtualPathsPreset(K, "other", {kw({"A"}), kw({"B"}), kw({"C"})})});
    EXPECT_EQ(recorder.takeKinds(), QList<int>({Kind::Inserted}));

    // Unchanged: nothing. Lost a keyword: removed from the set, kept in the registry.
    R::restorePresets(K, R::presets(K));
    EXPECT_TRUE(recorder.take().isEmpty());
    R::restorePresets(K, {VirtualPathsPreset(K, "other", {kw({"B"})})});
    EXPECT_EQ(recorder.takeKinds(), QList<int>({Kind::Removed, Kind::Removed}));
    EXPECT_EQ(all(), QStringList({"kywd:||A|", "kywd:||B|", "kywd:||C|"}));
}

// Identity is scheme and levels; the data part stays on the leaf it came with.
TEST_F(Registry, DataRidesOnTheLeafOnly)
{
    VirtualPath::Data data;
    data.kind = VirtualPath::Data::TextData;
    data.value = QStringLiteral("d");
    const VirtualPath withData(VirtualPath::CollectionScheme, {"Trips", "Rome"}, data);
    R::addVirtualPath(withData);
    EXPECT_EQ(all(VirtualPath::CollectionScheme), QStringList({"coll:||Trips|", withData.toString()}));
    recorder.take();
    EXPECT_EQ(R::addVirtualPath(coll({"trips", "rome"})).toString(), withData.toString());
    EXPECT_TRUE(recorder.take().isEmpty());
}

TEST_F(Registry, EightThreadsAddAndReadTogether)
{
    std::atomic<bool> broken{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &broken]() {
            const quint32 scheme = t % 2 ? VirtualPath::KeywordScheme : VirtualPath::CollectionScheme;
            for (int i = 0; i < 300; ++i) {
                const VirtualPath p(VirtualPath::Scheme(scheme),
                                    {QString("L%1").arg(i % 7), QString("T%1").arg(t), QString::number(i)});
                const VirtualPath stored = R::addVirtualPath(p);
                // Another thread may remove the branch at once, so only the answer is checked.
                if (stored.fragments().size() != 3 || !stored.isValid())
                    broken = true;
                R::contains(p);
                if (i % 50 == 0) {
                    R::virtualPaths(scheme, {});
                    R::removeVirtualPath(VirtualPath(VirtualPath::Scheme(scheme), {QString("L%1").arg(i % 7)}));
                }
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_FALSE(broken);
    // Whatever the interleaving, every stored path has its ancestors.
    for (const quint32 scheme : {quint32(VirtualPath::KeywordScheme), quint32(VirtualPath::CollectionScheme)}) {
        for (const VirtualPath& p : R::virtualPaths(scheme, {})) {
            if (p.fragments().size() > 1) {
                EXPECT_TRUE(R::contains(p.parent())) << p.toString().toStdString();
            }
        }
    }
}
