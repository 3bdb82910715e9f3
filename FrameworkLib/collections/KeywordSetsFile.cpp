#include "FrameworkLib/collections/KeywordSetsFile.h"

#include <algorithm>
#include <map>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace {

const QString setsKey = QStringLiteral("sets");
const QString nameKey = QStringLiteral("name");
const QString keywordsKey = QStringLiteral("keywords");

// An array of levels into a keyword; empty levels (and non-strings) are dropped.
bool keywordFromJson(const QJsonValue& value, VirtualPath* keyword)
{
    if (!value.isArray())
        return false;
    QStringList levels;
    for (const QJsonValue& level : value.toArray()) {
        const QString text = level.toString();
        if (!text.isEmpty())
            levels << text;
    }
    if (levels.isEmpty())
        return false;
    const VirtualPath path(VirtualPath::KeywordScheme, levels);
    if (!KeywordSetsFile::isAcceptable(path))
        return false;
    *keyword = path;
    return true;
}

KeywordSetsFile::Set setFromJson(const QJsonObject& object, int* skipped)
{
    KeywordSetsFile::Set set;
    set.name = object.value(nameKey).toString();
    for (const QJsonValue& entry : object.value(keywordsKey).toArray()) {
        VirtualPath keyword;
        if (keywordFromJson(entry, &keyword))
            set.keywords << keyword;
        else if (skipped)
            ++*skipped;
    }
    return set;
}

QJsonObject setToJson(const QString& name, const VirtualPathList& keywords)
{
    QJsonArray list;
    for (const VirtualPath& keyword : keywords)
        list.append(QJsonArray::fromStringList(keyword.fragments()));
    QJsonObject object;
    object.insert(nameKey, name);
    object.insert(keywordsKey, list);
    return object;
}

// The levels of the exported keywords merged into one tree, children in code-unit order.
struct TextNode
{
    std::map<QString, TextNode> children;
};

void writeKeywordTree(const TextNode& node, int depth, QByteArray* bytes)
{
    for (const auto& child : node.children) {
        bytes->append(QByteArray(depth, '\t'));
        bytes->append(child.first.toUtf8());
        bytes->append('\n');
        writeKeywordTree(child.second, depth + 1, bytes);
    }
}

} // namespace

bool KeywordSetsFile::isAcceptable(const VirtualPath& keyword, VirtualPath::NameSource source)
{
    if (!keyword.isValid() || keyword.schemeType() != VirtualPath::KeywordScheme || keyword.fragments().isEmpty())
        return false;
    for (const QString& level : keyword.fragments()) {
        if (!VirtualPath::isAcceptableFragment(level, source))
            return false;
    }
    return true;
}

bool KeywordSetsFile::typedKeyword(const QStringList& levels, VirtualPath* keyword)
{
    if (levels.isEmpty())
        return false;
    for (const QString& level : levels) {
        if (!VirtualPath::isAcceptableFragment(level, VirtualPath::NameSource::Typed))
            return false;
    }
    *keyword = VirtualPath(VirtualPath::KeywordScheme, levels);
    return true;
}

bool KeywordSetsFile::decode(const QByteArray& bytes, QList<Set>* sets, int* skipped)
{
    if (bytes.size() > maxSize)
        return false;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    QSet<QString> seen;
    for (const QJsonValue& entry : doc.object().value(setsKey).toArray()) {
        Set set = setFromJson(entry.toObject(), skipped);
        if (set.name.isEmpty() || seen.contains(set.name))
            continue;
        seen.insert(set.name);
        sets->append(set);
    }
    return true;
}

QByteArray KeywordSetsFile::encode(const QList<VirtualPathsPreset>& sets)
{
    QList<VirtualPathsPreset> ordered = sets;
    std::sort(ordered.begin(), ordered.end(),
              [](const VirtualPathsPreset& a, const VirtualPathsPreset& b) { return a.presetId() < b.presetId(); });
    QJsonArray list;
    for (const VirtualPathsPreset& set : qAsConst(ordered)) {
        if (!set.presetId().isEmpty())
            list.append(setToJson(set.presetId(), set.paths()));
    }
    QJsonObject root;
    root.insert(setsKey, list);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

bool KeywordSetsFile::decodeSet(const QByteArray& bytes, Set* set, int* skipped)
{
    if (bytes.size() > maxSize)
        return false;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return false;
    *set = setFromJson(doc.object(), skipped);
    return !set->name.isEmpty();
}

VirtualPathList KeywordSetsFile::decodeText(const QStringList& lines, int* skipped)
{
    VirtualPathList keywords;
    QStringList previous;
    for (const QString& line : lines) {
        const int k = line.lastIndexOf(QLatin1Char('\t'));
        const QString text = line.trimmed();
        if (text.isEmpty()) {
            if (skipped)
                ++*skipped;
            continue;
        }
        QStringList levels = k >= 0 && k < previous.size() ? previous.mid(0, k + 1) : QStringList();
        levels << text;
        const VirtualPath keyword(VirtualPath::KeywordScheme, levels);
        if (!isAcceptable(keyword)) {
            if (skipped)
                ++*skipped;
            continue;
        }
        keywords << keyword;
        previous = keyword.fragments();
    }
    return keywords;
}

QStringList KeywordSetsFile::textLines(const QByteArray& bytes)
{
    if (bytes.size() > maxSize)
        return QStringList();
    // Decode every byte: the QByteArray overload stops at the first NUL, which a level may hold.
    QStringList lines = QString::fromUtf8(bytes.constData(), bytes.size()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return lines;
}

QByteArray KeywordSetsFile::keywordsToJson(const QString& name, const VirtualPathList& keywords)
{
    return QJsonDocument(setToJson(name, keywords)).toJson(QJsonDocument::Compact);
}

QByteArray KeywordSetsFile::keywordsToText(const QString&, const VirtualPathList& keywords)
{
    TextNode root;
    for (const VirtualPath& keyword : keywords) {
        TextNode* node = &root;
        for (const QString& level : keyword.fragments())
            node = &node->children[level];
    }
    QByteArray bytes;
    writeKeywordTree(root, 0, &bytes);
    return bytes;
}

QString KeywordSetsFile::exportFileName(const QString& setName, const QString& suffix)
{
    QString base;
    for (const QChar c : setName) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.isNull() || c.category() == QChar::Other_Control)
            base += QLatin1Char('_');
        else
            base += c;
    }
    base = base.trimmed();
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        base = QStringLiteral("Keywords");
    return base + QLatin1Char('.') + suffix;
}
