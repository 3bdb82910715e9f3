#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDebug>
#include <QProcess>

#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/mediaitems/SpotFixInfo.h"
#include "FrameworkLib/mediaitems/StrokeList.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "FrameworkLib/settings/ParameterRegistry.h"
#include "TestParameters.h"

namespace {

const int kCrRt = paramKey("CrRt");
const int kCFte = paramKey("CFte");

// Five layers named A to E.
MediaParams lettered(int current)
{
    MediaParams p;
    p.setValueInLayer(0, paramKey("pLNa"), QStringLiteral("A"));
    for (const char* n : {"B", "C", "D", "E"}) {
        p.addLayer();
        p.setValue(paramKey("pLNa"), QString::fromLatin1(n));
    }
    p.setCurrentLayer(current);
    return p;
}

QString names(const MediaParams& p)
{
    QString s;
    for (int i = 0; i < p.layerCount(); ++i)
        s += p.layer(i).name;
    return s;
}

} // namespace

class MediaParamsTest : public ::testing::Test
{
protected:
    void SetUp() override { declareTestParameters(); }
};

TEST_F(MediaParamsTest, NewParametersReadDefaults)
{
    const MediaParams p;
    EXPECT_EQ(p.layerCount(), 1);
    EXPECT_EQ(p.layer(0).name, QStringLiteral("Layer 1"));
    EXPECT_TRUE(p.layer(0).nameIsDefault);
    EXPECT_EQ(p.currentLayer(), 0);
    EXPECT_EQ(p.version(), 20190901u);
    EXPECT_TRUE(p.isValid());
    EXPECT_TRUE(p.isEmpty());
    EXPECT_FALSE(p.hasEdits());
    EXPECT_EQ(p.value(paramKey("OvIn")), QVariant(100));
    EXPECT_EQ(p.value(paramKey("BKpm")).toInt(), paramKey("BKpp"));
    EXPECT_EQ(MediaParams::baseOnlyKeys().size(), 38);
}

TEST_F(MediaParamsTest, BaseOnlyKeysLiveInTheBaseLayer)
{
    MediaParams p;
    p.addLayer();
    p.addLayer();
    p.setValueInLayer(2, kCrRt, QStringLiteral("{0,0,0,0.5,0.5}"));
    for (int i : {0, 1, 2, 7})
        EXPECT_EQ(p.valueInLayer(kCrRt, i).toString(), QStringLiteral("{0,0,0,0.5,0.5}"));
    EXPECT_TRUE(p.hasCropOrSpotFix());
    EXPECT_TRUE(p.removeInLayer(kCrRt, 2));
    EXPECT_FALSE(p.hasCropOrSpotFix());

    p.setValueInLayer(5, kCrRt, QStringLiteral("x"));
    p.setValueInLayer(-1, kCFte, 3.0);
    EXPECT_FALSE(p.baseLayer().values.contains(kCrRt));
    EXPECT_EQ(p.value(kCFte), QVariant(0.0));

    p.setValue(paramKey("BKpm"), paramKey("PVob"));
    EXPECT_EQ(p.value(paramKey("BKpm")).toInt(), paramKey("BKpp"));
}

TEST_F(MediaParamsTest, LayerNameThroughKeys)
{
    MediaParams p;
    p.setValue(paramKey("pLNa"), QStringLiteral("Sky"));
    EXPECT_EQ(p.value(paramKey("pLNa")).toString(), QStringLiteral("Sky"));
    EXPECT_FALSE(p.layer(0).nameIsDefault);

    MediaParams q;
    q.setValue(paramKey("SEna"), QStringLiteral("Warm"));
    q.setValue(paramKey("SEmo"), true);
    EXPECT_EQ(q.value(paramKey("pLNa")).toString(), QStringLiteral("Warm (modified)"));
}

TEST_F(MediaParamsTest, OutOfRangeIndexesAreChecked)
{
    MediaParams p;
    p.setValue(kCFte, 2.0);
    p.addLayer(); // current 1
    p.setValue(kCFte, 4.0);
    EXPECT_EQ(p.valueInLayer(kCFte, 9), QVariant(4.0));
    EXPECT_EQ(p.valueInLayer(kCFte, -3), QVariant(4.0));
    EXPECT_FALSE(p.removeInLayer(kCFte, 9));
    EXPECT_FALSE(p.removeInLayer(kCFte, -1));
    p.setCurrentLayer(-1);
    EXPECT_EQ(p.currentLayer(), 1);
    const MediaParams before = p;
    p.insertLayer(-1, true);
    p.insertLayer(3, true);
    p.moveLayers(1, 1, 5);
    p.moveLayers(-1, 1, 0);
    EXPECT_EQ(p, before);
    EXPECT_TRUE(p.layer(7).name.isNull());
}

TEST_F(MediaParamsTest, RemoveLayerKeepsCurrentOnItsLayer)
{
    MediaParams one;
    one.removeLayer(0);
    EXPECT_EQ(one.layerCount(), 1);

    for (int removed : {1, 2}) {
        MediaParams p = lettered(2);
        while (p.layerCount() > 3)
            p.removeLayer(p.layerCount() - 1);
        p.setCurrentLayer(2);
        p.removeLayer(removed);
        EXPECT_EQ(p.currentLayer(), 1) << removed;
        EXPECT_EQ(p.layerCount(), 2);
    }
    MediaParams p = lettered(2);
    p.removeLayer(-1);
    p.removeLayer(5);
    EXPECT_EQ(p.layerCount(), 5);
}

TEST_F(MediaParamsTest, MoveLayersFollowsCurrent)
{
    MediaParams a = lettered(0);
    a.moveLayers(0, 2, 2);
    EXPECT_EQ(names(a), QStringLiteral("CDABE"));
    EXPECT_EQ(a.currentLayer(), 2);

    MediaParams b = lettered(2);
    b.moveLayers(3, 2, 1);
    EXPECT_EQ(names(b), QStringLiteral("ADEBC"));
    EXPECT_EQ(b.currentLayer(), 4);

    MediaParams c = lettered(1);
    c.insertLayer(1, false);
    EXPECT_EQ(c.currentLayer(), 2);
    MediaParams d = lettered(1);
    d.insertLayer(1, true);
    EXPECT_EQ(d.currentLayer(), 1);
    EXPECT_EQ(d.layer(1).name, QStringLiteral("Layer 2"));
}

TEST_F(MediaParamsTest, DefaultsFilledAndRemoved)
{
    MediaParams p;
    p.fillDefaults(false);
    EXPECT_TRUE(p.baseLayer().values.isEmpty());
    EXPECT_TRUE(p.layer(0).values.contains(kCFte));
    EXPECT_FALSE(p.layer(0).values.contains(paramKey("SEna")));
    EXPECT_FALSE(p.layer(0).values.contains(paramKey("PRbr")));
    p.fillDefaults(true);
    EXPECT_TRUE(p.baseLayer().values.contains(paramKey("LCel")));
    p.setValue(kCFte, 1.25);
    p.setValue(paramKey("OvIn"), 100.0); // numeric conversion counts as the default
    p.removeDefaults();
    EXPECT_TRUE(p.baseLayer().values.isEmpty());
    EXPECT_EQ(p.layer(0).values.keys(), QList<int>{kCFte});
}

TEST_F(MediaParamsTest, PresetInfoQueriesAndEngineVersion)
{
    MediaParams p;
    p.addLayer();
    p.setPresetInfo(QStringLiteral("Warm"), QStringLiteral("Films"), QStringLiteral("emptydesc"));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(p.valueInLayer(paramKey("SEde"), i).toString(), QStringLiteral("emptydesc"));
        EXPECT_FALSE(p.layer(i).values.contains(paramKey("SEld")));
        EXPECT_EQ(p.valueInLayer(paramKey("SEls"), i).toMap().value("en-us").toString(), QStringLiteral("Warm"));
    }

    MediaParams e;
    e.setValue(paramKey("SEna"), QStringLiteral("x"));
    EXPECT_FALSE(e.hasEdits());
    e.setValue(kCrRt, QStringLiteral("{1,0,0,1,1}"));
    EXPECT_TRUE(e.hasEdits());
    e.remove(kCrRt);
    e.setValue(paramKey("SEmo"), true);
    EXPECT_TRUE(e.hasEdits());

    MediaParams v;
    v.setValue(paramKey("CFcs"), 10);
    EXPECT_EQ(v.processEngineVersion(), 1);
    v.setValue(paramKey("CFcs"), 0);
    EXPECT_EQ(v.processEngineVersion(), 2);
    v.setValue(paramKey("DPve"), 3);
    EXPECT_EQ(v.processEngineVersion(), 3);
}

TEST_F(MediaParamsTest, CopyDropsFilterNameAndValidityButAssignmentKeepsThem)
{
    MediaParams p;
    p.setFilterName(QStringLiteral("Strovan"));
    p.setValid(false);
    const MediaParams copy(p);
    EXPECT_TRUE(copy.filterName().isNull());
    EXPECT_TRUE(copy.isValid());
    MediaParams assigned;
    assigned = p;
    EXPECT_EQ(assigned.filterName(), QStringLiteral("Strovan"));
    EXPECT_FALSE(assigned.isValid());
}

TEST_F(MediaParamsTest, MergingParametersAndLayers)
{
    MediaParams target;
    MediaParams source;
    source.setValue(kCrRt, QStringLiteral("{0,0,0,1,1}"));
    source.setValue(kCFte, 5.0);
    source.addLayer();
    source.setValue(paramKey("pLNa"), QStringLiteral("Sky"));
    source.setValue(paramKey("CFsa"), 0.5);
    QSet<int> changed;
    target.applyParams(source, false, changed);
    EXPECT_EQ(target.layerCount(), 2);
    EXPECT_EQ(target.layer(1).name, QStringLiteral("Sky"));
    EXPECT_EQ(target.currentLayer(), 0);
    EXPECT_EQ(changed, (QSet<int>{kCrRt, kCFte, paramKey("CFsa")}));

    MediaParamsLayer display;
    display.values.insert(paramKey("BKpm"), paramKey("PVob"));
    target.applyLayer(display);
    EXPECT_EQ(target.value(paramKey("BKpm")).toInt(), paramKey("PVob"));
    target.applyLayer(MediaParamsLayer());
    EXPECT_EQ(target.layer(0).values.value(paramKey("SEna")).toString(), QStringLiteral("New Preset"));
}

TEST_F(MediaParamsTest, EquivalenceTreatsDefaultsAsMissing)
{
    MediaParams a, b;
    a.setValue(kCFte, 0.0);
    a.setValue(paramKey("OvIn"), 100);
    EXPECT_TRUE(a.isEquivalent(b));
    EXPECT_FALSE(a == b);
    b.addLayer();
    EXPECT_FALSE(a.isEquivalent(b));
    MediaParams c;
    c.setValue(kCrRt, QStringLiteral("{1,0,0,1,1}"));
    EXPECT_FALSE(c.isEquivalent(MediaParams()));
    MediaParams d;
    d.addLayer();
    MediaParams e = d;
    e.setCurrentLayer(0);
    e.displayParams().previewForWrite().displayMode = 128;
    EXPECT_TRUE(d.isEquivalent(e));
    QString dump;
    QDebug(&dump) << a;
    EXPECT_TRUE(dump.startsWith(QStringLiteral("MediaParams. Version: 20190901"))) << qPrintable(dump);
}

TEST_F(MediaParamsTest, HashFollowsEveryValue)
{
    const MediaParams fresh;
    EXPECT_EQ(fresh.hash(), MediaParams().hash());

    MediaParams atDefault;
    atDefault.setValue(kCFte, 0.0);
    EXPECT_EQ(atDefault.hash(), fresh.hash());

    MediaParams twoLayers;
    twoLayers.addLayer();
    EXPECT_NE(twoLayers.hash(), fresh.hash());
    MediaParams otherCurrent = twoLayers;
    otherCurrent.setCurrentLayer(0);
    EXPECT_EQ(otherCurrent.hash(), twoLayers.hash());

    MediaParams asDouble;
    asDouble.setValue(paramKey("OvIn"), 100.0);
    EXPECT_NE(asDouble.hash(), fresh.hash());

    // Every value type contributes, the list types and maps included.
    MediaParams strokes;
    StrokeList list;
    list.fromString(QStringLiteral("stroke text"));
    strokes.setValue(paramKey("BRst"), QVariant::fromValue(list));
    MediaParams spots;
    spots.setValue(paramKey("SptF"),
                   QVariant::fromValue(SpotFixInfoList{SpotFixInfo{QUuid::createUuid(), {QPointF(1, 2)}, "s", 1, {}}}));
    MediaParams map;
    map.setValue(paramKey("SEls"), QVariantMap{{"de-de", "Warm"}});
    MediaParams list64;
    list64.setValue(kCFte, QVariant(qint64(5)));
    for (const MediaParams* p : {&strokes, &spots, &map, &list64})
        EXPECT_NE(p->hash(), fresh.hash());

    MediaParams mode;
    mode.displayParams().previewForWrite().displayMode = 128;
    EXPECT_NE(mode.hash(), fresh.hash());
}

namespace {
MediaParams hashSample()
{
    MediaParams p;
    p.setValue(paramKey("CrRt"), QStringLiteral("{0,0,0,0.65,0.65}"));
    p.setValue(paramKey("SEls"), QVariantMap{{"en-us", "Warm"}, {"de-de", "Warm"}, {"fr-fr", "Chaud"}});
    p.addLayer();
    p.setValue(paramKey("CFte"), 0.25);
    return p;
}
} // namespace

// Run in a child process by the test below, to print the hash of a fixed sample.
// The other process's half of the test below.
TEST_F(MediaParamsTest, PrintSampleHash)
{
    if (!qEnvironmentVariableIsSet("STROVAN_PRINT_HASH"))
        GTEST_SKIP() << "run by HashIsTheSameInAnotherProcess";
    printf("HASH=%u\n", hashSample().hash());
}

TEST_F(MediaParamsTest, HashIsTheSameInAnotherProcess)
{
    const quint32 here = hashSample().hash();
    for (const char* seed : {"1", "12345"}) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("STROVAN_PRINT_HASH"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_HASH_SEED"), QString::fromLatin1(seed));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=MediaParamsTest.PrintSampleHash")});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QString out = QString::fromLatin1(child.readAllStandardOutput());
        const int at = out.indexOf(QStringLiteral("HASH="));
        ASSERT_GE(at, 0) << qPrintable(out);
        EXPECT_EQ(out.mid(at + 5).section(QLatin1Char('\n'), 0, 0).toUInt(), here) << seed;
    }
}
