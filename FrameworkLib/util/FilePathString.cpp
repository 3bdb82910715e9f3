#include "FrameworkLib/util/FilePathString.h"

#include <QDir>
#include <QHash>

#include "FrameworkLib/util/StringUtils.h"

FilePathString::FilePathString(const QString& path)
{
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
    const int slash = clean.lastIndexOf(QLatin1Char('/'));
    fileName = clean.mid(slash + 1);
    if (slash >= 0)
        folder = withTrailingSlash(clean.left(slash + 1));
}

QString FilePathString::suffix() const
{
    // Found afresh each time: the name is a public field that may change after a first
    // call, and a cache written from a const call would race between threads sharing a path.
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.mid(dot + 1);
}

int FilePathString::compare(const FilePathString& a, const FilePathString& b)
{
    if (const int r = ks_pathcmp(a.folder, b.folder))
        return r;
    return ks_pathcmp(a.fileName, b.fileName);
}

uint qHash(const FilePathString& p, uint seed)
{
    return qHash(p.filePath().toLower(), seed);
}

QString withTrailingSlash(const QString& path)
{
    QString r = QDir::fromNativeSeparators(path);
    if (!r.isEmpty() && !r.endsWith(QLatin1Char('/')))
        r += QLatin1Char('/');
    return r;
}
