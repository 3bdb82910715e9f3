#include "platform/process/PackageDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

namespace platform {
namespace process {

namespace {

// Folders whose programs come from packages; anything else (a home folder, a build
// tree) is never in the database and would cost a read of every list for nothing.
bool isSystemPath(const QString& path)
{
    static const char* const roots[] = {"/usr/", "/bin/", "/sbin/", "/lib/", "/lib64/", "/opt/"};
    for (const char* root : roots) {
        if (path.startsWith(QLatin1String(root)))
            return true;
    }
    return false;
}

// On a merged /usr, /usr/bin/x is /bin/x, and packages list either spelling.
QStringList spellings(const QString& path)
{
    QStringList all{path};
    if (path.startsWith(QLatin1String("/usr/")))
        all.append(path.mid(4));
    else
        all.append(QStringLiteral("/usr") + path);
    return all;
}

// "bash.list" and "libc6:amd64.list" name the packages bash and libc6.
QString packageOfListFile(const QString& fileName)
{
    QString name = fileName;
    name.chop(5);
    const int colon = name.indexOf(QLatin1Char(':'));
    return colon >= 0 ? name.left(colon) : name;
}

} // namespace

PackageDatabase::PackageDatabase(QString root) : root_(std::move(root)) {}

bool PackageDatabase::listNames(const QString& listFile, const QStringList& paths) const
{
    QFile file(listFile);
    if (!QFileInfo(listFile).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        for (const QString& path : paths) {
            if (line == QFile::encodeName(path))
                return true;
        }
    }
    return false;
}

QString PackageDatabase::packageOwning(const QString& path) const
{
    if (path.isEmpty() || !isSystemPath(path))
        return QString();
    const QStringList paths = spellings(path);
    const QDir info(root_ + QStringLiteral("/info"));
    // Most programs belong to the package of their own name: try that list first.
    const QString program = QFileInfo(path).fileName();
    const QStringList guesses
        = info.entryList({program + QStringLiteral(".list"), program + QStringLiteral(":*.list")}, QDir::Files);
    for (const QString& name : guesses) {
        if (listNames(info.filePath(name), paths))
            return packageOfListFile(name);
    }
    for (const QString& name : info.entryList({QStringLiteral("*.list")}, QDir::Files, QDir::Name)) {
        if (!guesses.contains(name) && listNames(info.filePath(name), paths))
            return packageOfListFile(name);
    }
    return QString();
}

QString PackageDatabase::versionOf(const QString& package) const
{
    if (package.isEmpty())
        return QString();
    const QString statusPath = root_ + QStringLiteral("/status");
    QFile status(statusPath);
    if (!QFileInfo(statusPath).isFile() || !status.open(QIODevice::ReadOnly))
        return QString();
    // Paragraphs of "Field: value" lines, separated by blank lines.
    QString name, state, version;
    const auto installedMatch
        = [&] { return name == package && state.endsWith(QLatin1String(" installed")) && !version.isEmpty(); };
    while (!status.atEnd()) {
        const QString line = QString::fromUtf8(status.readLine()).trimmed();
        if (line.isEmpty()) {
            if (installedMatch())
                return version;
            name.clear();
            state.clear();
            version.clear();
        } else if (line.startsWith(QLatin1String("Package:"))) {
            name = line.mid(8).trimmed();
        } else if (line.startsWith(QLatin1String("Status:"))) {
            state = line.mid(7).trimmed();
        } else if (line.startsWith(QLatin1String("Version:"))) {
            version = line.mid(8).trimmed();
        }
    }
    return installedMatch() ? version : QString();
}

} // namespace process
} // namespace platform
