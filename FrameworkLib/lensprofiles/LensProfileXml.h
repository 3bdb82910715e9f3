#pragma once

#include <memory>

#include <QByteArray>
#include <QString>

#include "FrameworkLib/lensprofiles/LensProfile.h"

class QXmlStreamReader;
class QXmlStreamWriter;
class XmlParseErrors;

// Reading and writing of the lens-profile XML format. Readers start on the element's start
// tag, record every problem in the collector without stopping, and leave the stream on the
// token after the element's end tag (or at the end of the input); each of their passes
// moves the stream on by at least one token, so any input ends. Writers emit one element
// on a caller-owned writer and set no formatting of their own.
namespace XML {

void readLensDatabase(LensDatabase& database, QXmlStreamReader& reader, XmlParseErrors& errors);
void readMount(Mount& mount, QXmlStreamReader& reader, XmlParseErrors& errors);
void readCamera(Camera& camera, QXmlStreamReader& reader, XmlParseErrors& errors);
void readLens(Lens& lens, QXmlStreamReader& reader, XmlParseErrors& errors);
void readCalibration(Calibration& calibration, QXmlStreamReader& reader, XmlParseErrors& errors);

void writeLensDatabase(const LensDatabase& database, QXmlStreamWriter& writer);
void writeMount(const Mount& mount, QXmlStreamWriter& writer);
void writeCamera(const Camera& camera, QXmlStreamWriter& writer);
void writeLens(const Lens& lens, QXmlStreamWriter& writer);
void writeCalibration(const Calibration& calibration, QXmlStreamWriter& writer);

// Single-record form, as stores keep records: the bytes of one element in UTF-8, no
// declaration, no white space between tags. Reading gives a record only when the stream
// and the collector report nothing.
QByteArray lensRecordBytes(const Lens& lens);
QByteArray cameraRecordBytes(const Camera& camera);
std::unique_ptr<Lens> lensFromRecordBytes(const QByteArray& bytes);
std::unique_ptr<Camera> cameraFromRecordBytes(const QByteArray& bytes);

// Whole-document form of a profile file held in memory: steps to the root and reads it
// into database. True only when neither the stream nor errors report a problem; the
// stream's own error text goes to streamError when one is given.
bool readLensDatabaseDocument(const QByteArray& bytes, LensDatabase& database, XmlParseErrors& errors,
                              QString* streamError = nullptr);

} // namespace XML
