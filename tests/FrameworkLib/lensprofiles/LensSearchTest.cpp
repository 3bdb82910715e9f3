#include <gtest/gtest.h>

#include <cmath>

#include <QDir>
#include <QFile>

#include "FrameworkLib/lensprofiles/LensProfileDatabase.h"
#include "FrameworkLib/lensprofiles/LensProfileManager.h"
#include "FrameworkLib/lensprofiles/LensProfileXml.h"
#include "FrameworkLib/lensprofiles/LensfunStrCmp.h"
#include "FrameworkLib/util/XmlParseErrors.h"

using namespace XML;

namespace {

Lens lens(const QString& maker, const QString& model, const QStringList& mounts = {}, double cropFactor = 0)
{
    Lens l;
    l.maker = maker;
    l.model = model;
    l.mounts = mounts;
    l.cropFactor = cropFactor;
    return l;
}

int score(const Lens& pattern, const Lens& candidate, const QStringList& compat = {})
{
    LensMatcher matcher(nullptr, &pattern, true);
    for (const QString& m : compat)
        matcher.compatMounts.insert(m);
    return LensMatchScore(matcher, candidate);
}

} // namespace

TEST(LensMatchScore, EachStepAddsOrRejects)
{
    // Crop factor against a candidate of 1.5; the model alone adds 40.
    const Lens candidate = lens("", "L", {}, 1.5);
    const std::pair<double, int> crops[] = {{1.5, 12}, {1.45, 3}, {2.2, 2}, {1.0, -40}, {0, 0}};
    // Without crop factors on either side every pattern gets 2 points: the base below is 42.
    for (const auto& c : crops)
        EXPECT_EQ(score(lens("", "L", {}, c.first), candidate), 40 + c.second) << c.first;
    EXPECT_EQ(score(lens("", "L", {}, 0.5), lens("", "L", {}, 0)), 42);

    // Single-precision agreement of the focal minimum.
    const std::tuple<double, double, bool> pairs[]
        = {{99, 100, true}, {101, 100, true}, {70, 71, false}, {100, 99, false}, {0, 50, true}};
    for (const auto& p : pairs) {
        Lens a = lens("", "L"), b = lens("", "L");
        a.focal.min = std::get<0>(p);
        b.focal.min = std::get<1>(p);
        const bool nonZero = std::get<0>(p) != 0;
        EXPECT_EQ(score(a, b), std::get<2>(p) ? 42 + (nonZero ? 10 : 0) : 0) << std::get<0>(p);
    }

    // Mounts: the first of the candidate's mounts in either set decides.
    EXPECT_EQ(score(lens("", "L", {"A"}), lens("", "L", {"B", "A"}), {"B"}), 47);
    EXPECT_EQ(score(lens("", "L", {"A"}), lens("", "L", {"C"}), {"B"}), 0);
    EXPECT_EQ(score(lens("", "L", {"A"}), lens("", "L")), 42);

    // Maker.
    EXPECT_EQ(score(lens("Canon", "L"), lens(" canon ", "L")), 52);
    EXPECT_EQ(score(lens("Canon", "L"), lens("Nikon", "L")), 0);

    // Model words: 100 gives 40, 94 gives 37, 2 gives 1, 0 rejects (two crop points each).
    auto words = [](int from, int count) {
        QStringList list;
        for (int i = from; i < from + count; ++i)
            list << QString("w%1").arg(i);
        return list.join(' ');
    };
    EXPECT_EQ(score(lens("", words(0, 16)), lens("", words(0, 16))), 42);
    EXPECT_EQ(score(lens("", words(0, 16)), lens("", words(0, 18))), 39);
    EXPECT_EQ(score(lens("", words(0, 1)), lens("", words(0, 99))), 3);
    EXPECT_EQ(score(lens("", "one"), lens("", "two")), 0);
}

TEST(GuessLensParameters, NameAndTablesJoinIntoOneRange)
{
    Lens l;
    guessLensParameters("Canon EF 70-200mm f/4L IS USM", l.calibration, l);
    EXPECT_EQ(l.focal.min, 70);
    EXPECT_EQ(l.focal.max, 200);
    EXPECT_EQ(l.aperture.min, 4);
    EXPECT_EQ(l.aperture.max, 0);

    Lens adapter;
    guessLensParameters("Canon EF 70-200mm f/4L IS USM EXTENDER", adapter.calibration, adapter);
    EXPECT_EQ(adapter.focal.min, 0);
    EXPECT_EQ(adapter.focal.max, 0);
    EXPECT_EQ(adapter.aperture.min, 0);

    Lens tables;
    tables.calibration.distortionModels.poly3DistortionForFocal.insert(20, {});
    tables.calibration.distortionModels.poly3DistortionForFocal.insert(80, {});
    guessLensParameters("Zoom 24-70mm f/2.8", tables.calibration, tables);
    EXPECT_EQ(tables.focal.min, 20);
    EXPECT_EQ(tables.focal.max, 80);

    Lens vignetting;
    auto& v = vignetting.calibration.vignettingModels.paVignettingForFocalApertureDistance;
    v.insert({24, 2.8, 1}, {});
    v.insert({24, 4, 1}, {});
    v.insert({70, 2.8, 10}, {});
    guessLensParameters("unreadable", vignetting.calibration, vignetting);
    EXPECT_EQ(vignetting.focal.min, 24);
    EXPECT_EQ(vignetting.focal.max, 70);
    EXPECT_EQ(vignetting.aperture.min, 2.8);
    EXPECT_EQ(vignetting.aperture.max, 2.8);

    Lens known;
    known.focal.min = 50;
    known.aperture.min = 1.8;
    guessLensParameters("Other 85mm f/1.4", known.calibration, known);
    EXPECT_EQ(known.focal.min, 50);
    EXPECT_EQ(known.focal.max, 50);
    EXPECT_EQ(known.aperture.min, 1.8);
}

TEST(LensSearch, CamerasLensesAndFixedLenses)
{
    LensProfileDatabase store("search", nullptr);
    store.open(":memory:");
    Camera s100{"Canon", {}, "Canon PowerShot S100", {}, QString(), "canonS100", 7.0};
    Camera eos{"Canon", {}, "Canon EOS 5D", {}, QString(), "Canon EF", 1.0};
    Camera eosAgain{"Canon", {}, "Canon EOS 5D", {}, "second", "Canon EF", 1.0};
    for (const Camera& c : {s100, eos, eosAgain})
        ASSERT_EQ(store.addCamera(c), LensProfileDatabase::AddResult::Stored);
    MountLinks links;
    Lens fixed = lens("Canon", "Canon PowerShot S100 & compatibles", {"canonS100"}, 7.0);
    fixed.modelForLang.insert("en", "fixed lens");
    Lens zoomA = lens("Canon", "Canon EF 70-200mm f/4L IS USM", {"Canon EF"}, 1.0);
    zoomA.aspectRatio = "3:2";
    Lens zoomB = zoomA;
    zoomB.aspectRatio = "1.5";
    for (const Lens& l : {fixed, zoomA, zoomB, lens("Nikon", "Nikkor 50mm f/1.8", {"Nikon F"}, 1.5)})
        ASSERT_EQ(store.addLensProfile(l, links), LensProfileDatabase::AddResult::Stored);
    ASSERT_TRUE(store.addMounts(links));

    std::vector<std::unique_ptr<Camera>> cameras;
    double crop = 0;
    store.findCamera("", "", true, cameras, crop);
    EXPECT_TRUE(cameras.empty());
    EXPECT_TRUE(std::isnan(crop));
    store.findCamera("", "Canon EOS 5D", true, cameras, crop);
    ASSERT_EQ(cameras.size(), 1u);
    EXPECT_TRUE(cameras[0]->variant.isEmpty()); // the earlier of two equal totals
    EXPECT_EQ(crop, 1.0);
    cameras.clear();
    store.findCamera("Canon Inc.", "Canon EOS 5D", true, cameras, crop);
    EXPECT_TRUE(cameras.empty());
    EXPECT_TRUE(std::isnan(crop));
    // An asked model whose words no camera holds finds none, however well the maker fits.
    store.findCamera("Canon", "Canon EOS 7D", true, cameras, crop);
    EXPECT_TRUE(cameras.empty());

    std::vector<std::unique_ptr<Lens>> lenses;
    store.findLenses("Canon", "Canon EOS 5D", "Canon", "Canon EF 70-200mm f/4L IS USM", true, lenses, crop);
    ASSERT_EQ(lenses.size(), 1u);
    EXPECT_EQ(lenses[0]->aspectRatio, "1.5"); // equal scores: the later row
    EXPECT_EQ(lenses[0]->focal.min, 70); // completed from its name
    EXPECT_EQ(crop, 1.0);
    // A record added after a search takes part in the next one.
    Lens zoomC = zoomA;
    zoomC.aspectRatio = "1.6";
    ASSERT_EQ(store.addLensProfile(zoomC, links), LensProfileDatabase::AddResult::Stored);
    lenses.clear();
    store.findLenses("Canon", "Canon EOS 5D", "Canon", "Canon EF 70-200mm f/4L IS USM", true, lenses, crop);
    ASSERT_EQ(lenses.size(), 1u);
    EXPECT_EQ(lenses[0]->aspectRatio, "1.6");
    lenses.clear();
    store.findLenses("Nikon", "D1", "", "Nikkor 50mm f/1.8", true, lenses, crop);
    ASSERT_EQ(lenses.size(), 1u);
    EXPECT_TRUE(std::isnan(crop));

    std::vector<std::unique_ptr<Lens>> fixedLenses;
    store.getFixedLensProfiles("Canon", "Canon PowerShot S100", true, fixedLenses, crop);
    ASSERT_EQ(fixedLenses.size(), 1u);
    EXPECT_EQ(fixedLenses[0]->model, fixed.model);
    EXPECT_EQ(crop, 7.0);
}

TEST(LensSearch, CorpusLensesFindThemselves)
{
    const QString folder = qEnvironmentVariable("STROVAN_LENSFUN_DIR", "/usr/share/lensfun/version_1");
    const QStringList files = QDir(folder).entryList({"*.xml"}, QDir::Files);
    if (files.isEmpty())
        GTEST_SKIP() << "no lensfun data (install liblensfun-data-v1)";
    LensProfileDatabase store("self", nullptr);
    store.open(":memory:");
    ASSERT_EQ(LensProfileManager::importFolder(&store, folder, QString()), 0);
    QStringList missed;
    int asked = 0;
    for (const QString& file : files) {
        QFile f(QDir(folder).filePath(file));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        LensDatabase db;
        XmlParseErrors errors;
        ASSERT_TRUE(readLensDatabaseDocument(f.readAll(), db, errors));
        for (const auto& l : db.lensProfiles) {
            const QString name = l->englishModel();
            std::vector<std::unique_ptr<Lens>> found;
            double crop = 0;
            store.findLenses("", "", "", name, true, found, crop);
            ++asked;
            if (found.empty()
                || LensfunFuzzyStrCmp(name, true).ComputeModelMatchScore(found[0]->model, found[0]->modelForLang)
                    != 100)
                missed << name;
        }
    }
    missed.removeDuplicates();
    missed.sort();
    // Teleconverter and adapter pairs (their name parses to the bare lens's range, or not at
    // all) and profiles whose calibration disagrees with the name (keyed at 43 for a 42.5).
    const QString times = QString(QChar(0xd7));
    const QStringList pinned = {
        "Canon EF 300mm f/2.8L IS II USM + EF 1.4" + times + " ext. III",
        "Canon EF 300mm f/2.8L IS II USM + EF 2.0" + times + " ext. III",
        "Canon EF 300mm f/4L IS USM + 1.4" + times + " ext.",
        "Canon EF 400mm f/5.6L USM + EF 1.4" + times + " ext.",
        "Canon EF 500mm f/4L IS II USM + EF 1.4" + times + " ext. III",
        "Canon EF 500mm f/4L IS II USM + EF 2.0" + times + " ext. III",
        "Canon EF 70-200mm f/2.8L IS II USM + EF 2" + times + " III ext.",
        "Canon EF 70-200mm f/2.8L IS USM + EF 1.4" + times + " ext.",
        "Canon EF 70-200mm f/2.8L IS USM + EF 2" + times + " II ext.",
        "Canon EF 70-200mm f/4L USM + EF 1.4" + times + " ext.",
        "FE 28mm f/2 + Sony SEL075 UWC",
        "Leica DG Nocticron 42.5mm f/1.2 Asph. Power OIS",
        "Lumix G 42.5mm f/1.7",
        "Olympus M.Zuiko Digital ED 40-150mm f/2.8 PRO + 1.4" + times + " conv.",
        "Samyang 12mm f/3.1 VDSLR ED AS NCS Fish-eye",
        "Sigma 100-300mm f/4 APO EX DG HSM + Kenko Teleplus PRO 300 AF 1.4" + times + " DGX ext.",
        "XF 100-400mm f/4.5-5.6 R LM OIS WR + 1.4" + times + " conv.",
    };
    EXPECT_EQ(asked, 1172);
    EXPECT_EQ(missed, pinned) << missed.join('\n').toStdString();
}
