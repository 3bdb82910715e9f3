// Debian's lensfun data (liblensfun-data-v1, CC BY-SA 3.0) read as it is installed; the
// tests skip when the package is absent. STROVAN_LENSFUN_DIR points them elsewhere.
#include <gtest/gtest.h>

#include <cmath>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>

#include "FrameworkLib/lensprofiles/LensProfileXml.h"
#include "FrameworkLib/util/XmlParseErrors.h"

using namespace XML;

namespace {

QString corpusFolder()
{
    const QString fromEnvironment = qEnvironmentVariable("STROVAN_LENSFUN_DIR");
    return fromEnvironment.isEmpty() ? QStringLiteral("/usr/share/lensfun/version_1") : fromEnvironment;
}

QStringList corpusFiles()
{
    const QDir dir(corpusFolder());
    QStringList paths;
    for (const QString& name : dir.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name))
        paths << dir.filePath(name);
    return paths;
}

#define SKIP_WITHOUT_CORPUS(files)                                                                                     \
    if ((files).isEmpty())                                                                                             \
    GTEST_SKIP() << "no lensfun data in " << corpusFolder().toStdString() << " (install liblensfun-data-v1)"

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

double rounded(double v)
{
    return QString::number(v, 'g', 6).toDouble();
}

template <typename T, typename Same> void expectSameTable(const QMap<double, T>& a, const QMap<double, T>& b, Same same)
{
    ASSERT_EQ(a.size(), b.size());
    for (auto ia = a.cbegin(), ib = b.cbegin(); ia != a.cend(); ++ia, ++ib) {
        EXPECT_EQ(rounded(ia.key()), ib.key());
        same(ia.value(), ib.value());
    }
}

// b is a written and read back: every number equal to a's after rounding to six digits.
void expectRoundedEqual(const Lens& a, const Lens& b)
{
    EXPECT_EQ(a.maker, b.maker);
    EXPECT_EQ(a.model, b.model);
    EXPECT_EQ(a.makerForLang, b.makerForLang);
    EXPECT_EQ(a.modelForLang, b.modelForLang);
    EXPECT_EQ(a.cropFactorString, b.cropFactorString);
    EXPECT_EQ(a.cropFactor, b.cropFactor);
    EXPECT_EQ(a.type, b.type);
    for (auto range : {std::make_pair(a.focal, b.focal), std::make_pair(a.aperture, b.aperture)}) {
        if (range.first.value != 0) {
            EXPECT_EQ(rounded(range.first.value), range.second.value);
        } else {
            EXPECT_EQ(rounded(range.first.min), range.second.min);
            EXPECT_EQ(rounded(range.first.max), range.second.max);
        }
    }
    EXPECT_EQ(a.mounts, b.mounts);
    EXPECT_EQ(a.aspectRatio, b.aspectRatio);
    EXPECT_EQ(rounded(a.center.x()), b.center.x());
    EXPECT_EQ(rounded(a.center.y()), b.center.y());
    const Calibration &ca = a.calibration, &cb = b.calibration;
    const auto one = [](double x, double y) { EXPECT_EQ(rounded(x), y); };
    expectSameTable(ca.distortionModels.noneDistortionForFocal, cb.distortionModels.noneDistortionForFocal,
                    [](const NoneDistortion&, const NoneDistortion&) {});
    expectSameTable(ca.distortionModels.poly3DistortionForFocal, cb.distortionModels.poly3DistortionForFocal,
                    [&](const Poly3Distortion& x, const Poly3Distortion& y) { one(x.k1, y.k1); });
    expectSameTable(ca.distortionModels.poly5DistortionForFocal, cb.distortionModels.poly5DistortionForFocal,
                    [&](const Poly5Distortion& x, const Poly5Distortion& y) {
                        one(x.k1, y.k1);
                        one(x.k2, y.k2);
                    });
    expectSameTable(ca.distortionModels.ptlensDistortionForFocal, cb.distortionModels.ptlensDistortionForFocal,
                    [&](const PTLensDistortion& x, const PTLensDistortion& y) {
                        one(x.a, y.a);
                        one(x.b, y.b);
                        one(x.c, y.c);
                    });
    expectSameTable(ca.tcaModels.linearTCAForFocal, cb.tcaModels.linearTCAForFocal,
                    [&](const LinearTCA& x, const LinearTCA& y) {
                        one(x.kr, y.kr);
                        one(x.kb, y.kb);
                    });
    expectSameTable(
        ca.tcaModels.poly3TCAForFocal, cb.tcaModels.poly3TCAForFocal, [&](const Poly3TCA& x, const Poly3TCA& y) {
            for (auto p : {&Poly3TCA::br, &Poly3TCA::cr, &Poly3TCA::vr, &Poly3TCA::bb, &Poly3TCA::cb, &Poly3TCA::vb})
                one(x.*p, y.*p);
        });
    expectSameTable(ca.realFocalForFocal, cb.realFocalForFocal, one);
    const auto& pa = ca.vignettingModels.paVignettingForFocalApertureDistance;
    const auto& pb = cb.vignettingModels.paVignettingForFocalApertureDistance;
    ASSERT_EQ(pa.size(), pb.size());
    for (auto ia = pa.cbegin(), ib = pb.cbegin(); ia != pa.cend(); ++ia, ++ib) {
        one(ia.key().focal, ib.key().focal);
        one(ia.key().aperture, ib.key().aperture);
        one(ia.key().distance, ib.key().distance);
        one(ia->k1, ib->k1);
        one(ia->k2, ib->k2);
        one(ia->k3, ib->k3);
    }
}

// MD5 of the single-record bytes of every lens and camera of the corpus.
QByteArray recordDigest(const QStringList& files)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    for (const QString& path : files) {
        LensDatabase db;
        XmlParseErrors errors;
        readLensDatabaseDocument(readAll(path), db, errors);
        for (const auto& lens : db.lensProfiles)
            hash.addData(lensRecordBytes(*lens));
        for (const auto& camera : db.cameras)
            hash.addData(cameraRecordBytes(*camera));
    }
    return hash.result().toHex();
}

} // namespace

TEST(LensProfileCorpus, ReadsWithoutMessages)
{
    const QStringList files = corpusFiles();
    SKIP_WITHOUT_CORPUS(files);
    EXPECT_EQ(files.size(), 54);
    size_t lenses = 0, cameras = 0, mounts = 0;
    for (const QString& path : files) {
        LensDatabase db;
        XmlParseErrors errors;
        QString streamError;
        EXPECT_TRUE(readLensDatabaseDocument(readAll(path), db, errors, &streamError)) << path.toStdString();
        EXPECT_EQ(errors.messages(), QStringList()) << path.toStdString();
        EXPECT_TRUE(streamError.isEmpty()) << path.toStdString() << ": " << streamError.toStdString();
        lenses += db.lensProfiles.size();
        cameras += db.cameras.size();
        mounts += db.mounts.size();
    }
    EXPECT_EQ(lenses, 1172u);
    EXPECT_EQ(cameras, 883u);
    EXPECT_EQ(mounts, 49u);
}

TEST(LensProfileCorpus, EveryLensRoundTripsAsOneRecord)
{
    const QStringList files = corpusFiles();
    SKIP_WITHOUT_CORPUS(files);
    for (const QString& path : files) {
        LensDatabase db;
        XmlParseErrors errors;
        readLensDatabaseDocument(readAll(path), db, errors);
        for (const auto& lens : db.lensProfiles) {
            const QByteArray bytes = lensRecordBytes(*lens);
            const auto back = lensFromRecordBytes(bytes);
            ASSERT_TRUE(back) << bytes.toStdString();
            expectRoundedEqual(*lens, *back);
            EXPECT_EQ(lensRecordBytes(*back), bytes);
            if (HasFailure())
                FAIL() << "in " << path.toStdString() << ": " << lens->model.toStdString();
        }
        for (const auto& camera : db.cameras) {
            const auto back = cameraFromRecordBytes(cameraRecordBytes(*camera));
            ASSERT_TRUE(back);
            EXPECT_EQ(back->maker, camera->maker);
            EXPECT_EQ(back->modelForLang, camera->modelForLang);
            EXPECT_EQ(back->cropFactor, rounded(camera->cropFactor));
        }
    }
}

TEST(LensProfileCorpus, RecordBytesAreTheSameInAnotherProcess)
{
    const QStringList files = corpusFiles();
    if (qEnvironmentVariableIsSet("STROVAN_LENS_DIGEST_CHILD")) {
        std::printf("digest:%s\n", recordDigest(files).constData());
        return;
    }
    SKIP_WITHOUT_CORPUS(files);
    // The child hashes with seed 0, this process with a random one: hash order differs.
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("STROVAN_LENS_DIGEST_CHILD", "1");
    environment.insert("QT_HASH_SEED", "0");
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=LensProfileCorpus.RecordBytesAreTheSameInAnotherProcess"});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray out = child.readAllStandardOutput();
    const int at = out.indexOf("digest:");
    ASSERT_GE(at, 0) << out.toStdString();
    EXPECT_EQ(out.mid(at + 7, 32).toStdString(), recordDigest(files).toStdString());
}

TEST(LensProfileCorpus, DamagedFilesEndWithoutCrash)
{
    const QStringList files = corpusFiles();
    SKIP_WITHOUT_CORPUS(files);
    const QByteArray original = readAll(QDir(corpusFolder()).filePath("mil-samyang.xml"));
    ASSERT_FALSE(original.isEmpty());
    const int steps = 400;
    for (int i = 0; i < steps; ++i) {
        const int at = int(qint64(original.size()) * i / steps);
        LensDatabase cut;
        XmlParseErrors errors;
        const bool read = readLensDatabaseDocument(original.left(at), cut, errors);
        if (at < original.lastIndexOf("</lensdatabase>")) {
            EXPECT_FALSE(read) << at;
        }

        QByteArray flipped = original;
        flipped[at] = char(flipped[at] ^ (1 << (i % 8)));
        LensDatabase db;
        XmlParseErrors flipErrors;
        readLensDatabaseDocument(flipped, db, flipErrors);
        for (const auto& lens : db.lensProfiles)
            (void)lensFromRecordBytes(lensRecordBytes(*lens));
    }
}
