#include "FrameworkLib/core/AppFolders.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "FrameworkLib/util/Util.h"
#include "platform/files/Volumes.h"

#ifndef STROVAN_INSTALL_PREFIX
#define STROVAN_INSTALL_PREFIX "/usr/local"
#endif

AppFolders& AppFolders::instance()
{
    static AppFolders folders;
    return folders;
}

const QString& AppFolders::defaultLanguageCode()
{
    static const QString code = QStringLiteral("en-us");
    return code;
}

QString AppFolders::languageCode() const
{
    return languageCode_.isEmpty() ? defaultLanguageCode() : languageCode_;
}

void AppFolders::setLanguageCode(const QString& code)
{
    languageCode_ = normaliseLanguageCode(code);
}

QString AppFolders::normaliseLanguageCode(const QString& code)
{
    return code.toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
}

QString AppFolders::systemApplicationSupportFolder()
{
    const QString overridden = qEnvironmentVariable("STROVAN_SYSTEM_DATA");
    if (!overridden.isEmpty())
        return overridden;
    // A build tree or a moved install keeps its data beside the program: bin/../share/strovan.
    if (QCoreApplication::instance()) {
        const QString beside
            = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/strovan"));
        if (QFileInfo(beside).isDir())
            return beside;
    }
    return QStringLiteral(STROVAN_INSTALL_PREFIX "/share/strovan");
}

QString AppFolders::userApplicationSupportFolder()
{
    return Util::userApplicationSupportFolder();
}

bool AppFolders::makePathIn(QDir& base, const QString& path)
{
    const QString full = QDir::isRelativePath(path) ? base.absolutePath() + QLatin1Char('/') + path : path;
    const QString volume = platform::files::removableMountPointOf(QDir::cleanPath(full));
    if (!volume.isEmpty()) {
        // The default listing counts "." and ".." and leaves hidden entries out.
        if (QDir(volume).entryList().size() < 3)
            return false;
    }
    return base.mkpath(full);
}

bool AppFolders::makePath(const QString& path)
{
    QDir base;
    return makePathIn(base, path);
}
