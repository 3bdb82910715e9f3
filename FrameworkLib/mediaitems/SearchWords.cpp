#include "FrameworkLib/mediaitems/SearchWords.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

namespace DBSearchTokenizer {

QStringList tokenizePath(const FolderString& folder)
{
    static const QRegularExpression separators(QStringLiteral("[\\s/]"));
    return folder.toString().split(separators, Qt::SkipEmptyParts);
}

QStringList tokenizeFileName(const FileNameString& name)
{
    // The hyphen stands last in the class: "[\s-_.]" would be a range that the pattern
    // engine refuses, and nothing would be split.
    static const QRegularExpression separators(QStringLiteral("[\\s_.-]"));
    const QString& text = name.toString();
    const int dot = name.suffixPosition();
    const QString base = dot < 0 ? text : text.left(dot);
    const QString extension = dot < 0 ? QString() : text.mid(dot + 1);
    QStringList words{text};
    words += base.split(separators, Qt::SkipEmptyParts);
    if (!extension.isEmpty()) {
        words << extension;
        words << QLatin1Char('.') + extension;
    }
    return words;
}

QStringList tokenizeVirtualPaths(const VirtualPaths& paths)
{
    QSet<QString> seen;
    QStringList words;
    for (const VirtualPath& p : paths.toSet()) {
        for (const QString& level : p.fragments()) {
            const QString word = level.toLower();
            if (!seen.contains(word)) {
                seen.insert(word);
                words << word;
            }
        }
    }
    return words;
}

} // namespace DBSearchTokenizer

namespace {

QString numberWord(const QVariant& v)
{
    // %g with 6 digits, always with a full stop: the C library's form follows LC_NUMERIC.
    return QString::number(v.toDouble(), 'g', 6);
}

} // namespace

namespace DBUtil {

QStringList searchAttributesStringList(const MediaItemProperties_t& properties)
{
    using P = MediaItemPropertyID;
    auto text = [&properties](P id) { return properties.value(id).toString(); };
    QStringList words;
    for (P id : {P::MPR_CopyrightString, P::MPR_ContactName, P::MPR_ContactAddress, P::MPR_ContactEMail,
                 P::MPR_CameraMake, P::MPR_CameraModel, P::MPR_LensName})
        words << text(id);
    words << numberWord(properties.value(P::MPR_35mmFocalLength));
    words << numberWord(properties.value(P::MPR_FocalLength));
    words << text(P::MPR_ExposureTime);
    words << QString::number(properties.value(P::MPR_ISO).toInt());
    words << numberWord(properties.value(P::MPR_FStop));
    words << text(P::MPR_CameraSerial);
    const QDateTime when = properties.value(P::MPR_EditedCaptureTime).toDateTime();
    if (when.isValid()) {
        const QDateTime local = when.toLocalTime();
        // The application's locale (the system's unless set otherwise), so one setting decides.
        const QLocale locale;
        words << locale.toString(local.date(), QLocale::ShortFormat);
        words << local.time().toString(QStringLiteral("hh:mm:ss"));
        words << locale.toString(local.date(), QStringLiteral("dddd d MMMM M yy yyyy"));
    } else {
        words << QString() << QString() << QString();
    }
    for (P id : {P::MPR_Name, P::MPR_Title, P::MPR_Description})
        words << text(id);
    return words;
}

QStringList searchAttributesStringList(const MediaItem& item)
{
    return searchAttributesStringList(item.allProperties());
}

} // namespace DBUtil

QStringList imageSearchWords(const MediaItemProperties_t& properties)
{
    using P = MediaItemPropertyID;
    QStringList words = DBSearchTokenizer::tokenizePath(properties.value(P::MPR_Path).value<FolderString>());
    words += DBSearchTokenizer::tokenizeFileName(properties.value(P::MPR_FileName).value<FileNameString>());
    words += DBSearchTokenizer::tokenizeVirtualPaths(properties.value(P::MPR_VirtualPaths).value<VirtualPaths>());
    words += DBUtil::searchAttributesStringList(properties);
    return words;
}

QStringList imageSearchWords(const MediaItem& item)
{
    return imageSearchWords(item.allProperties());
}
