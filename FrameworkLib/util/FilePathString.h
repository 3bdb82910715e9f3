#pragma once

#include <QMetaType>
#include <QString>

// A file path split into its folder (ending in '/') and its file name, the form in which
// the catalogue, the scanners and the file operations carry paths.
class FilePathString
{
public:
    QString folder;
    QString fileName;

    FilePathString() = default;
    explicit FilePathString(const QString& path);
    FilePathString(const QString& folderPath, const QString& name) : folder(folderPath), fileName(name) {}

    QString filePath() const { return folder + fileName; }
    // Text after the last '.' of the file name; empty when it has none.
    QString suffix() const;

    // Natural, case-insensitive order (ks_pathicmp), folder first. Paths that differ only
    // in letter case are still two files on Linux, so such ties are broken exactly.
    static int compare(const FilePathString& a, const FilePathString& b);
    bool operator==(const FilePathString& o) const { return compare(*this, o) == 0; }
    bool operator!=(const FilePathString& o) const { return compare(*this, o) != 0; }
    bool operator<(const FilePathString& o) const { return compare(*this, o) < 0; }
};

// Hash of the lower-cased full path, so paths that compare equal hash alike.
uint qHash(const FilePathString& p, uint seed = 0);

// The path with '/' separators and one trailing '/', unless it is empty or already ends in '/'.
QString withTrailingSlash(const QString& path);

Q_DECLARE_METATYPE(FilePathString)
