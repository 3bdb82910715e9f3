#include "FrameworkLib/AppFolders.h"

AppFolders& AppFolders::instance()
{
    static AppFolders folders;
    return folders;
}

QString AppFolders::languageCode() const
{
    return languageCode_.isEmpty() ? QStringLiteral("en-us") : languageCode_;
}

void AppFolders::setLanguageCode(const QString& code)
{
    languageCode_ = normaliseLanguageCode(code);
}

QString AppFolders::normaliseLanguageCode(const QString& code)
{
    return code.toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
}

bool AppFolders::makePath(const QString& path)
{
    return QDir().mkpath(QDir(path).absolutePath());
}
