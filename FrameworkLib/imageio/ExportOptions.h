#pragma once

#include <QString>
#include <QStringList>

// What an export asks of the writers: the kind and encoding of the file and which metadata
// travels into it. A plain value; the writers keep their own copy.
struct ExportOptions
{
    int fileType = 0; // MediaFileType to write: 3 JPEG, 4 TIFF, 9 PSD; 0 keeps the source's kind
    int jpegCompressionLevel = 100; // JPEG quality 0..100
    int colorSpace = 1000; // colour-space code of the written file
    int resolution = 300; // pixels per unit
    int resolutionUnit = 0; // 0 inches, anything else centimetres
    QString tiffCompression; // "ZIP", "NONE", "ORIGINAL"
    // 0 "All Metadata", 2 "Copyright Only", 3 "None", 4 "Copyright and Contact Info Only"
    int includeMetadata = 0;
    bool removeLocationInfo = false;
    bool removeKeywords = false;
    QStringList removeKeywordSet; // names of keyword sets whose keywords are left out
    bool keepCollections = false;
};
