#include "FrameworkLib/lensprofiles/LensProfileXml.h"

#include <climits>
#include <cmath>
#include <utility>

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "FrameworkLib/util/XmlParseErrors.h"

namespace XML {

namespace {

bool isEndOf(const QXmlStreamReader& r, QLatin1String name)
{
    return r.isEndElement() && r.name() == name;
}

// Past the rest of the current element (its content included) onto its end tag; a token
// that is not a start tag is its own element.
void skipToEndTag(QXmlStreamReader& r)
{
    if (!r.isStartElement())
        return;
    int depth = 1;
    while (depth > 0 && !r.atEnd()) {
        r.readNext();
        if (r.isStartElement())
            ++depth;
        else if (r.isEndElement())
            --depth;
    }
}

// The shared element procedure. onStart runs on the element's own start tag; child gets
// the name of each token that is not blank text or a comment and returns false when it
// has no handler for it. Every handler moves on by at least one token.
template <typename OnStart, typename Child>
void readElement(QXmlStreamReader& r, XmlParseErrors& e, QLatin1String ownName, OnStart onStart, Child child)
{
    if (!r.isStartElement()) {
        e.unexpectedToken(ownName);
        r.readNext();
        return;
    }
    if (r.name() != ownName) {
        e.unexpectedElement(r.name().toString());
        r.readNext();
        return;
    }
    onStart();
    r.readNext();
    if (isEndOf(r, ownName)) {
        r.readNext();
        return;
    }
    for (;;) {
        if (r.isWhitespace() || r.isComment()) {
            r.readNext();
        } else if (!child(r.name())) {
            e.unexpectedElement(r.name().toString());
            r.readNext();
        }
        if (isEndOf(r, ownName)) {
            r.readNext();
            return;
        }
        if (r.atEnd()) {
            e.prematureEnd();
            return;
        }
    }
}

// A child whose first text token is its value; without text, take is not called.
template <typename Take> void readTextChild(QXmlStreamReader& r, Take take)
{
    r.readNext();
    if (r.isCharacters()) {
        take(r.text());
        r.readNext();
    }
    r.readNext();
}

// maker, model, a mount's name: per language when lang is given, else the plain field.
void readNamedChild(QXmlStreamReader& r, XmlParseErrors& e, QString& plain, QHash<QString, QString>& forLang)
{
    static const QStringList allowed = {"lang"};
    e.checkAttributes(r.attributes(), allowed);
    const QString lang = r.attributes().value(QLatin1String("lang")).toString();
    r.readNext();
    QString text;
    if (r.isCharacters()) {
        text = r.text().toString();
        r.readNext();
    }
    if (lang.isEmpty())
        plain = text;
    else
        forLang.insert(lang, text);
    r.readNext();
}

void readNumberAttribute(const QXmlStreamReader& r, XmlParseErrors& e, QLatin1String name, double& field)
{
    const QXmlStreamAttributes attributes = r.attributes();
    if (attributes.hasAttribute(name))
        field = e.toDouble(attributes.value(name));
}

void readRangeChild(QXmlStreamReader& r, XmlParseErrors& e, ValueRange& range)
{
    readNumberAttribute(r, e, QLatin1String("min"), range.min);
    readNumberAttribute(r, e, QLatin1String("max"), range.max);
    readNumberAttribute(r, e, QLatin1String("value"), range.value);
    skipToEndTag(r);
    r.readNext();
}

QString number(double value)
{
    return QString::number(value, 'g', 6);
}

// Sorted by language code: a hash's order changes from process to process, and stored
// bytes must not.
void writeForLang(QXmlStreamWriter& w, const QString& element, const QHash<QString, QString>& forLang)
{
    QStringList codes = forLang.keys();
    codes.sort();
    for (const QString& code : codes) {
        w.writeStartElement(element);
        w.writeAttribute(QStringLiteral("lang"), code);
        w.writeCharacters(forLang.value(code));
        w.writeEndElement();
    }
}

void writeRange(QXmlStreamWriter& w, const QString& element, const ValueRange& range)
{
    // A NaN counts as given.
    if (range.min == 0 && range.max == 0 && range.value == 0)
        return;
    w.writeEmptyElement(element);
    if (range.value != 0) {
        w.writeAttribute(QStringLiteral("value"), number(range.value));
    } else {
        w.writeAttribute(QStringLiteral("min"), number(range.min));
        w.writeAttribute(QStringLiteral("max"), number(range.max));
    }
}

// Calibration attributes: absent counts as 0 without a message.
double keyNumber(const QXmlStreamAttributes& a, XmlParseErrors& e, QLatin1String name)
{
    return a.hasAttribute(name) ? e.toDouble(a.value(name)) : 0.0;
}

// Coefficients are only written into the entry when present.
void coefficient(const QXmlStreamAttributes& a, XmlParseErrors& e, QLatin1String name, double& field)
{
    if (a.hasAttribute(name))
        field = e.toDouble(a.value(name));
}

void readDistortion(Calibration& c, const QXmlStreamAttributes& a, XmlParseErrors& e)
{
    const double focal = keyNumber(a, e, QLatin1String("focal"));
    const QStringRef model = a.value(QLatin1String("model"));
    DistortionModels& d = c.distortionModels;
    if (model == QLatin1String("none")) {
        static const QStringList allowed = {"focal", "model"};
        e.checkAttributes(a, allowed);
        d.noneDistortionForFocal.insert(focal, {});
    } else if (model == QLatin1String("poly3")) {
        static const QStringList allowed = {"focal", "model", "k1", "real-focal"};
        e.checkAttributes(a, allowed);
        Poly3Distortion& v = d.poly3DistortionForFocal[focal];
        coefficient(a, e, QLatin1String("k1"), v.k1);
    } else if (model == QLatin1String("poly5")) {
        static const QStringList allowed = {"focal", "model", "k1", "k2", "real-focal"};
        e.checkAttributes(a, allowed);
        Poly5Distortion& v = d.poly5DistortionForFocal[focal];
        coefficient(a, e, QLatin1String("k1"), v.k1);
        coefficient(a, e, QLatin1String("k2"), v.k2);
    } else if (model == QLatin1String("ptlens")) {
        static const QStringList allowed = {"focal", "model", "a", "b", "c", "real-focal"};
        e.checkAttributes(a, allowed);
        PTLensDistortion& v = d.ptlensDistortionForFocal[focal];
        coefficient(a, e, QLatin1String("a"), v.a);
        coefficient(a, e, QLatin1String("b"), v.b);
        coefficient(a, e, QLatin1String("c"), v.c);
    } else {
        e.unexpectedElement(model.toString());
    }
}

void readTCA(Calibration& c, const QXmlStreamAttributes& a, XmlParseErrors& e)
{
    const double focal = keyNumber(a, e, QLatin1String("focal"));
    const QStringRef model = a.value(QLatin1String("model"));
    TCAModels& t = c.tcaModels;
    if (model == QLatin1String("none")) {
        static const QStringList allowed = {"focal", "model"};
        e.checkAttributes(a, allowed);
        t.noneTCAForFocal.insert(focal, {});
    } else if (model == QLatin1String("linear")) {
        static const QStringList allowed = {"focal", "model", "kr", "kb"};
        e.checkAttributes(a, allowed);
        LinearTCA& v = t.linearTCAForFocal[focal];
        coefficient(a, e, QLatin1String("kr"), v.kr);
        coefficient(a, e, QLatin1String("kb"), v.kb);
    } else if (model == QLatin1String("poly3")) {
        static const QStringList allowed = {"focal", "model", "br", "cr", "vr", "bb", "cb", "vb"};
        e.checkAttributes(a, allowed);
        Poly3TCA& v = t.poly3TCAForFocal[focal];
        coefficient(a, e, QLatin1String("br"), v.br);
        coefficient(a, e, QLatin1String("cr"), v.cr);
        coefficient(a, e, QLatin1String("vr"), v.vr);
        coefficient(a, e, QLatin1String("bb"), v.bb);
        coefficient(a, e, QLatin1String("cb"), v.cb);
        coefficient(a, e, QLatin1String("vb"), v.vb);
    } else {
        e.unexpectedElement(model.toString());
    }
}

void readVignetting(Calibration& c, const QXmlStreamAttributes& a, XmlParseErrors& e)
{
    FocalApertureDistance key;
    key.focal = keyNumber(a, e, QLatin1String("focal"));
    key.aperture = keyNumber(a, e, QLatin1String("aperture"));
    const QLatin1String distanceName("distance");
    const int before = e.messages().size();
    key.distance = keyNumber(a, e, distanceName);
    // Vignetting is interpolated in the reciprocal of the distance: a distance that is
    // missing, 0 or negative cannot be used.
    if (e.messages().size() == before && key.distance <= 0)
        e.invalidValue(a.hasAttribute(distanceName) ? a.value(distanceName).toString() : QString(distanceName));
    const QStringRef model = a.value(QLatin1String("model"));
    VignettingModels& v = c.vignettingModels;
    if (model == QLatin1String("none")) {
        static const QStringList allowed = {"focal", "aperture", "distance", "model"};
        e.checkAttributes(a, allowed);
        v.noneVignettingForFocalApertureDistance.insert(key, {});
    } else if (model == QLatin1String("pa")) {
        static const QStringList allowed = {"focal", "aperture", "distance", "model", "k1", "k2", "k3"};
        e.checkAttributes(a, allowed);
        PAVignetting& entry = v.paVignettingForFocalApertureDistance[key];
        coefficient(a, e, QLatin1String("k1"), entry.k1);
        coefficient(a, e, QLatin1String("k2"), entry.k2);
        coefficient(a, e, QLatin1String("k3"), entry.k3);
    } else {
        e.unexpectedElement(model.toString());
    }
}

void readCrop(Calibration& c, const QXmlStreamAttributes& a, XmlParseErrors& e)
{
    const double focal = keyNumber(a, e, QLatin1String("focal"));
    const double left = keyNumber(a, e, QLatin1String("left"));
    const double right = keyNumber(a, e, QLatin1String("right"));
    const double top = keyNumber(a, e, QLatin1String("top"));
    const double bottom = keyNumber(a, e, QLatin1String("bottom"));
    const QStringRef model = a.value(QLatin1String("model"));
    CropMode mode = NoCrop;
    if (model == QLatin1String("no_crop")) {
        c.cropModels[focal].mode = NoCrop;
        return;
    }
    if (model == QLatin1String("crop_rectangle")) {
        mode = CropRectangle;
    } else if (model == QLatin1String("crop_circle")) {
        mode = CropCircle;
    } else {
        e.unexpectedElement(model.toString());
        return;
    }
    c.cropModels.insert(focal, {mode, left, right, top, bottom});
}

void readRealFocal(Calibration& c, const QXmlStreamAttributes& a, XmlParseErrors& e)
{
    static const QStringList allowed = {"focal", "real-focal"};
    e.checkAttributes(a, allowed);
    const double focal = keyNumber(a, e, QLatin1String("focal"));
    c.realFocalForFocal.insert(focal, keyNumber(a, e, QLatin1String("real-focal")));
}

} // namespace

void readLensDatabase(LensDatabase& database, QXmlStreamReader& r, XmlParseErrors& e)
{
    readElement(
        r, e, QLatin1String("lensdatabase"),
        [&] {
            const QXmlStreamAttributes a = r.attributes();
            static const QStringList allowed = {"version"};
            e.checkAttributes(a, allowed);
            if (a.hasAttribute(QLatin1String("version")))
                database.version = e.toInt(a.value(QLatin1String("version")), INT_MIN, INT_MAX);
        },
        [&](const QStringRef& name) {
            if (name == QLatin1String("mount")) {
                auto mount = std::make_unique<Mount>();
                readMount(*mount, r, e);
                database.mounts.push_back(std::move(mount));
            } else if (name == QLatin1String("camera")) {
                auto camera = std::make_unique<Camera>();
                readCamera(*camera, r, e);
                database.cameras.push_back(std::move(camera));
            } else if (name == QLatin1String("lens")) {
                auto lens = std::make_unique<Lens>();
                readLens(*lens, r, e);
                database.lensProfiles.push_back(std::move(lens));
            } else {
                return false;
            }
            return true;
        });
}

void readMount(Mount& mount, QXmlStreamReader& r, XmlParseErrors& e)
{
    readElement(
        r, e, QLatin1String("mount"), [] {},
        [&](const QStringRef& name) {
            if (name == QLatin1String("name"))
                readNamedChild(r, e, mount.name, mount.nameForLang);
            else if (name == QLatin1String("compat"))
                readTextChild(r, [&](const QStringRef& t) { mount.compats.append(t.toString()); });
            else
                return false;
            return true;
        });
}

void readCamera(Camera& camera, QXmlStreamReader& r, XmlParseErrors& e)
{
    readElement(
        r, e, QLatin1String("camera"), [] {},
        [&](const QStringRef& name) {
            if (name == QLatin1String("maker"))
                readNamedChild(r, e, camera.maker, camera.makerForLang);
            else if (name == QLatin1String("model"))
                readNamedChild(r, e, camera.model, camera.modelForLang);
            else if (name == QLatin1String("variant"))
                readTextChild(r, [&](const QStringRef& t) { camera.variant = t.toString(); });
            else if (name == QLatin1String("mount"))
                readTextChild(r, [&](const QStringRef& t) { camera.mount = t.toString(); });
            else if (name == QLatin1String("cropfactor"))
                readTextChild(r, [&](const QStringRef& t) { camera.cropFactor = e.toDouble(t); });
            else
                return false;
            return true;
        });
}

void readLens(Lens& lens, QXmlStreamReader& r, XmlParseErrors& e)
{
    lens.type = LensRectilinear;
    lens.aspectRatio = QStringLiteral("3:2");
    readElement(
        r, e, QLatin1String("lens"), [] {},
        [&](const QStringRef& name) {
            if (name == QLatin1String("maker")) {
                readNamedChild(r, e, lens.maker, lens.makerForLang);
            } else if (name == QLatin1String("model")) {
                readNamedChild(r, e, lens.model, lens.modelForLang);
            } else if (name == QLatin1String("type")) {
                readTextChild(r, [&](const QStringRef& t) { lens.type = lensTypeFromString(t.toString()); });
            } else if (name == QLatin1String("focal")) {
                readRangeChild(r, e, lens.focal);
            } else if (name == QLatin1String("aperture")) {
                readRangeChild(r, e, lens.aperture);
            } else if (name == QLatin1String("mount")) {
                readTextChild(r, [&](const QStringRef& t) { lens.mounts.append(t.toString()); });
            } else if (name == QLatin1String("cropfactor")) {
                readTextChild(r, [&](const QStringRef& t) {
                    lens.cropFactorString = t.toString();
                    lens.cropFactor = e.toDouble(t);
                });
            } else if (name == QLatin1String("aspect-ratio")) {
                readTextChild(r, [&](const QStringRef& t) { lens.aspectRatio = t.toString(); });
            } else if (name == QLatin1String("center")) {
                double x = lens.center.x(), y = lens.center.y();
                readNumberAttribute(r, e, QLatin1String("x"), x);
                readNumberAttribute(r, e, QLatin1String("y"), y);
                lens.center = QPointF(x, y);
                skipToEndTag(r);
                r.readNext();
            } else if (name == QLatin1String("calibration")) {
                readCalibration(lens.calibration, r, e);
            } else {
                return false;
            }
            return true;
        });
}

void readCalibration(Calibration& calibration, QXmlStreamReader& r, XmlParseErrors& e)
{
    const QLatin1String ownName("calibration");
    readElement(
        r, e, ownName, [] {},
        [&](const QStringRef& name) {
            const QXmlStreamAttributes a = r.attributes();
            if (name == QLatin1String("distortion"))
                readDistortion(calibration, a, e);
            else if (name == QLatin1String("tca"))
                readTCA(calibration, a, e);
            else if (name == QLatin1String("vignetting"))
                readVignetting(calibration, a, e);
            else if (name == QLatin1String("crop"))
                readCrop(calibration, a, e);
            else if (name == QLatin1String("real-focal-length"))
                readRealFocal(calibration, a, e);
            else
                return false;
            // Whatever the entry element holds is not ours to read.
            skipToEndTag(r);
            r.readNext();
            return true;
        });
}

void writeLensDatabase(const LensDatabase& database, QXmlStreamWriter& w)
{
    w.writeStartElement(QStringLiteral("lensdatabase"));
    w.writeAttribute(QStringLiteral("version"), QString::number(database.version));
    for (const auto& mount : database.mounts) {
        if (mount)
            writeMount(*mount, w);
    }
    for (const auto& camera : database.cameras) {
        if (camera)
            writeCamera(*camera, w);
    }
    for (const auto& lens : database.lensProfiles) {
        if (lens)
            writeLens(*lens, w);
    }
    w.writeEndElement();
}

void writeMount(const Mount& mount, QXmlStreamWriter& w)
{
    w.writeStartElement(QStringLiteral("mount"));
    w.writeTextElement(QStringLiteral("name"), mount.name);
    for (const QString& compat : mount.compats)
        w.writeTextElement(QStringLiteral("compat"), compat);
    w.writeEndElement();
}

void writeCamera(const Camera& camera, QXmlStreamWriter& w)
{
    w.writeStartElement(QStringLiteral("camera"));
    w.writeTextElement(QStringLiteral("maker"), camera.maker);
    writeForLang(w, QStringLiteral("maker"), camera.makerForLang);
    w.writeTextElement(QStringLiteral("model"), camera.model);
    writeForLang(w, QStringLiteral("model"), camera.modelForLang);
    if (!camera.variant.isEmpty())
        w.writeTextElement(QStringLiteral("variant"), camera.variant);
    w.writeTextElement(QStringLiteral("mount"), camera.mount);
    w.writeTextElement(QStringLiteral("cropfactor"), number(camera.cropFactor));
    w.writeEndElement();
}

void writeLens(const Lens& lens, QXmlStreamWriter& w)
{
    w.writeStartElement(QStringLiteral("lens"));
    w.writeTextElement(QStringLiteral("maker"), lens.maker);
    writeForLang(w, QStringLiteral("maker"), lens.makerForLang);
    w.writeTextElement(QStringLiteral("model"), lens.model);
    writeForLang(w, QStringLiteral("model"), lens.modelForLang);
    w.writeTextElement(QStringLiteral("type"), lensTypeToString(lens.type));
    writeRange(w, QStringLiteral("focal"), lens.focal);
    writeRange(w, QStringLiteral("aperture"), lens.aperture);
    for (const QString& mount : lens.mounts)
        w.writeTextElement(QStringLiteral("mount"), mount);
    w.writeTextElement(QStringLiteral("cropfactor"),
                       lens.cropFactorString.isEmpty() ? number(lens.cropFactor) : lens.cropFactorString);
    w.writeTextElement(QStringLiteral("aspect-ratio"), lens.aspectRatio);
    if (!(std::abs(lens.center.x()) <= 1e-12 && std::abs(lens.center.y()) <= 1e-12)) {
        w.writeEmptyElement(QStringLiteral("center"));
        w.writeAttribute(QStringLiteral("x"), number(lens.center.x()));
        w.writeAttribute(QStringLiteral("y"), number(lens.center.y()));
    }
    writeCalibration(lens.calibration, w);
    w.writeEndElement();
}

void writeCalibration(const Calibration& c, QXmlStreamWriter& w)
{
    const QString distortion = QStringLiteral("distortion"), tca = QStringLiteral("tca"),
                  vignetting = QStringLiteral("vignetting"), model = QStringLiteral("model"),
                  focal = QStringLiteral("focal");
    // Every entry element starts with its model and its focal length.
    const auto start = [&](const QString& element, const QString& modelText, double key) {
        w.writeEmptyElement(element);
        w.writeAttribute(model, modelText);
        w.writeAttribute(focal, number(key));
    };
    const auto attribute = [&](const QString& name, double value) { w.writeAttribute(name, number(value)); };

    w.writeStartElement(QStringLiteral("calibration"));
    const DistortionModels& d = c.distortionModels;
    for (auto it = d.noneDistortionForFocal.cbegin(); it != d.noneDistortionForFocal.cend(); ++it)
        start(distortion, QStringLiteral("none"), it.key());
    for (auto it = d.poly3DistortionForFocal.cbegin(); it != d.poly3DistortionForFocal.cend(); ++it) {
        start(distortion, QStringLiteral("poly3"), it.key());
        attribute(QStringLiteral("k1"), it->k1);
    }
    for (auto it = d.poly5DistortionForFocal.cbegin(); it != d.poly5DistortionForFocal.cend(); ++it) {
        start(distortion, QStringLiteral("poly5"), it.key());
        attribute(QStringLiteral("k1"), it->k1);
        attribute(QStringLiteral("k2"), it->k2);
    }
    for (auto it = d.ptlensDistortionForFocal.cbegin(); it != d.ptlensDistortionForFocal.cend(); ++it) {
        start(distortion, QStringLiteral("ptlens"), it.key());
        attribute(QStringLiteral("a"), it->a);
        attribute(QStringLiteral("b"), it->b);
        attribute(QStringLiteral("c"), it->c);
    }
    const TCAModels& t = c.tcaModels;
    for (auto it = t.noneTCAForFocal.cbegin(); it != t.noneTCAForFocal.cend(); ++it)
        start(tca, QStringLiteral("none"), it.key());
    for (auto it = t.linearTCAForFocal.cbegin(); it != t.linearTCAForFocal.cend(); ++it) {
        start(tca, QStringLiteral("linear"), it.key());
        attribute(QStringLiteral("kr"), it->kr);
        attribute(QStringLiteral("kb"), it->kb);
    }
    for (auto it = t.poly3TCAForFocal.cbegin(); it != t.poly3TCAForFocal.cend(); ++it) {
        start(tca, QStringLiteral("poly3"), it.key());
        attribute(QStringLiteral("br"), it->br);
        attribute(QStringLiteral("cr"), it->cr);
        attribute(QStringLiteral("vr"), it->vr);
        attribute(QStringLiteral("bb"), it->bb);
        attribute(QStringLiteral("cb"), it->cb);
        attribute(QStringLiteral("vb"), it->vb);
    }
    const VignettingModels& v = c.vignettingModels;
    for (auto it = v.noneVignettingForFocalApertureDistance.cbegin();
         it != v.noneVignettingForFocalApertureDistance.cend(); ++it) {
        start(vignetting, QStringLiteral("none"), it.key().focal);
        attribute(QStringLiteral("aperture"), it.key().aperture);
        attribute(QStringLiteral("distance"), it.key().distance);
    }
    for (auto it = v.paVignettingForFocalApertureDistance.cbegin(); it != v.paVignettingForFocalApertureDistance.cend();
         ++it) {
        start(vignetting, QStringLiteral("pa"), it.key().focal);
        attribute(QStringLiteral("aperture"), it.key().aperture);
        attribute(QStringLiteral("distance"), it.key().distance);
        attribute(QStringLiteral("k1"), it->k1);
        attribute(QStringLiteral("k2"), it->k2);
        attribute(QStringLiteral("k3"), it->k3);
    }
    for (auto it = c.cropModels.cbegin(); it != c.cropModels.cend(); ++it) {
        start(QStringLiteral("crop"), cropModeToString(it->mode), it.key());
        if (it->mode != NoCrop) {
            attribute(QStringLiteral("left"), it->left);
            attribute(QStringLiteral("right"), it->right);
            attribute(QStringLiteral("top"), it->top);
            attribute(QStringLiteral("bottom"), it->bottom);
        }
    }
    for (auto it = c.realFocalForFocal.cbegin(); it != c.realFocalForFocal.cend(); ++it) {
        w.writeEmptyElement(QStringLiteral("real-focal-length"));
        attribute(focal, it.key());
        attribute(QStringLiteral("real-focal"), it.value());
    }
    w.writeEndElement();
}

namespace {

template <typename Record, typename Write> QByteArray recordBytes(const Record& record, Write write)
{
    QByteArray bytes;
    QXmlStreamWriter w(&bytes);
    w.setAutoFormatting(false);
    write(record, w);
    return bytes;
}

void stepToFirstStartElement(QXmlStreamReader& r)
{
    while (!r.isStartElement() && !r.atEnd())
        r.readNext();
}

template <typename Record, typename Read> std::unique_ptr<Record> recordFromBytes(const QByteArray& bytes, Read read)
{
    XmlParseErrors errors;
    QXmlStreamReader r(bytes);
    stepToFirstStartElement(r);
    auto record = std::make_unique<Record>();
    read(*record, r, errors);
    if (r.hasError() || errors.hasErrors())
        return nullptr;
    return record;
}

} // namespace

QByteArray lensRecordBytes(const Lens& lens)
{
    return recordBytes(lens, writeLens);
}

QByteArray cameraRecordBytes(const Camera& camera)
{
    return recordBytes(camera, writeCamera);
}

std::unique_ptr<Lens> lensFromRecordBytes(const QByteArray& bytes)
{
    return recordFromBytes<Lens>(bytes, readLens);
}

std::unique_ptr<Camera> cameraFromRecordBytes(const QByteArray& bytes)
{
    return recordFromBytes<Camera>(bytes, readCamera);
}

bool readLensDatabaseDocument(const QByteArray& bytes, LensDatabase& database, XmlParseErrors& errors,
                              QString* streamError)
{
    QXmlStreamReader r(bytes);
    stepToFirstStartElement(r);
    readLensDatabase(database, r, errors);
    if (streamError)
        *streamError = r.hasError() ? r.errorString() : QString();
    return !r.hasError() && !errors.hasErrors();
}

} // namespace XML
