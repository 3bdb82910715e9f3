#include "common/TestUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace testutils {

TempDir::TempDir() : dir_(QDir::tempPath() + "/strovan-test-XXXXXX") {}

QString TempDir::writeFile(const QString& name, const QByteArray& bytes) const
{
    const QString path = filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return QString();
    return path;
}

QImage gradientImage(int width, int height, QImage::Format format)
{
    QImage img(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uchar* row = img.scanLine(y);
        for (int x = 0; x < width; ++x) {
            row[3 * x + 0] = uchar((x * 255) / qMax(1, width - 1));
            row[3 * x + 1] = uchar((y * 255) / qMax(1, height - 1));
            row[3 * x + 2] = uchar((x + y) & 0xff);
        }
    }
    return format == QImage::Format_RGB888 ? img : img.convertToFormat(format);
}

QString dataPath(const QString& name)
{
    const QString root = qEnvironmentVariable("STROVAN_TEST_DATA", QStringLiteral(STROVAN_TEST_DATA_DIR));
    return QDir(root).filePath(name);
}

} // namespace testutils
