#pragma once

#include <QImage>
#include <QString>
#include <QTemporaryDir>

namespace testutils {

// A temporary folder that is removed with the object.
class TempDir
{
public:
    TempDir();
    bool isValid() const { return dir_.isValid(); }
    QString path() const { return dir_.path(); }
    // Absolute path of a name inside the folder.
    QString filePath(const QString& name) const { return dir_.filePath(name); }
    // Writes bytes to a file inside the folder, creating sub-folders; returns its path.
    QString writeFile(const QString& name, const QByteArray& bytes) const;

private:
    QTemporaryDir dir_;
};

// A small RGB gradient image whose pixels are a function of their position,
// so that misplaced pixels show in comparisons.
QImage gradientImage(int width, int height, QImage::Format format = QImage::Format_RGB888);

// Folder of the small fixtures kept under tests/data.
QString dataPath(const QString& name);

} // namespace testutils
