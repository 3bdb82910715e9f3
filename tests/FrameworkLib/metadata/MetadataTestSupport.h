#pragma once

#include <QFile>
#include <QImage>
#include <QString>

#include <exiv2/exiv2.hpp>

#include "FrameworkLib/metadata/MetadataKeyTables.h"

// The program registers the product namespaces once at start-up; tests do it on first use.
inline void ensureXmpNamespaces()
{
    static XMPLibInitContainer init;
}

// A small JPEG whose Exif names the camera maker.
inline bool writeJpegWithMake(const QString& path, const char* make)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::gray);
    if (!image.save(path, "JPG"))
        return false;
    auto opened = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    opened->readMetadata();
    opened->exifData()["Exif.Image.Make"] = make;
    opened->writeMetadata();
    return true;
}
