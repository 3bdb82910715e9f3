#include "FrameworkLib/db/DBOpsUncommitedCacheFilter.h"

#include <QSet>

#include "FrameworkLib/mediaitems/ImageMediaItem.h"
#include "FrameworkLib/mediaitems/MediaItemsQuery.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/mediaitems/SearchTextParser.h"
#include "FrameworkLib/mediaitems/SearchValue.h"
#include "FrameworkLib/mediaitems/SearchWords.h"
#include "FrameworkLib/virtualpaths/VirtualPaths.h"

QString foldSearchText(const QString& text)
{
    // Most words are plain ASCII: lower case is all the folding they need.
    bool ascii = true;
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return text.toLower();
    const QString decomposed = text.toLower().normalized(QString::NormalizationForm_KD);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        const QChar::Category category = c.category();
        if (category != QChar::Mark_NonSpacing && category != QChar::Mark_SpacingCombining
            && category != QChar::Mark_Enclosing)
            folded.append(c);
    }
    return folded;
}

namespace {

QStringList foldedTokens(const QString& text)
{
    QStringList tokens = SearchTextParser::extractTokens(text);
    for (QString& token : tokens)
        token = foldSearchText(token);
    return tokens;
}

QStringList itemSearchWords(const MediaItem& item)
{
    if (item.type() != MediaItem::ImageItemType)
        return QStringList();
    return imageSearchWords(item);
}

bool isSmartCollection(const VirtualPath& path)
{
    const bool named
        = path.schemeType() == VirtualPath::CollectionScheme || path.schemeType() == VirtualPath::KeywordScheme;
    return named && path.data().kind == VirtualPath::Data::QueryData;
}

QVariant itemValue(const MediaItem& item, MediaItemPropertyID id)
{
    switch (id) {
    case MediaItemPropertyID::MPR_IsVirtualCopy: return QVariant(item.id() != item.masterId());
    case MediaItemPropertyID::MPR_HasEdits: return QVariant(item.currentParams().hasEdits());
    case MediaItemPropertyID::MPR_IsCropped: {
        if (item.type() != MediaItem::ImageItemType)
            return QVariant();
        const ImageMediaItem image(item);
        const QSize cropped = image.dimensions();
        const QSize uncropped = image.uncroppedDimensions();
        return QVariant(cropped.width() < uncropped.width() || cropped.height() < uncropped.height());
    }
    case MediaItemPropertyID::MPR_SearchReserved: return QVariant();
    case MediaItemPropertyID::MPR_AnySearchableText:
        if (item.type() != MediaItem::ImageItemType)
            return QVariant();
        return QVariant(itemSearchWords(item).join(QLatin1Char(' ')));
    default: return item.property(id);
    }
}

} // namespace

DBOpsUncommitedCacheFilter::DBOpsUncommitedCacheFilter(int kind, const UniPath& path, const QVariant& data,
                                                       QObject* parent)
    : QObject(parent), kind_(kind), path_(path), data_(data)
{
    // Views report across threads: their argument types travel by name.
    static const bool registered = [] {
        qRegisterMetaType<UniPath>("UniPath");
        qRegisterMetaType<MediaList>("MediaList");
        return true;
    }();
    Q_UNUSED(registered);
}

DBOpsUncommitedCacheFilter::~DBOpsUncommitedCacheFilter() = default;

void DBOpsUncommitedCacheFilter::setWordsAndPhrases(const QStringList& words, const QStringList& phrases)
{
    words_.clear();
    for (const QString& word : words) {
        const QString folded = foldSearchText(word);
        if (!folded.isEmpty())
            words_.append(folded);
    }
    phrases_.clear();
    for (const QString& phrase : phrases) {
        const QStringList tokens = foldedTokens(phrase);
        if (!tokens.isEmpty())
            phrases_.append(tokens);
    }
}

int DBOpsUncommitedCacheFilter::scopeTest(const MediaItem& item) const
{
    switch (path_.kind()) {
    case UniPath::Folder: {
        // Paths that differ only in letter case are different folders.
        const QString scope = path_.folder().toString();
        if (scope.isEmpty())
            return NoTerms;
        const QString folder = item.mediaFile().folder().toString();
        const bool inside = path_.recursive() ? folder.startsWith(scope) : folder == scope;
        return inside ? Inside : Outside;
    }
    case UniPath::Virtual: {
        const VirtualPath vp = path_.virtualPath();
        if (vp.schemeText().isEmpty() || vp.fragments().isEmpty())
            return NoTerms;
        if (vp.data().kind == VirtualPath::Data::QueryData && vp.data().value.isEmpty())
            return NoTerms;
        if (isSmartCollection(vp))
            return NoTerms;
        const int flags = path_.recursive() ? VirtualPaths::ContainsExact | VirtualPaths::ContainsAncestor
                                            : VirtualPaths::ContainsExact;
        return item.virtualPaths().contains(vp, flags) ? Inside : Outside;
    }
    default: return NoTerms;
    }
}

int DBOpsUncommitedCacheFilter::textTest(const MediaItem& item) const
{
    if (words_.isEmpty() && phrases_.isEmpty())
        return NoTerms;
    const QStringList tokens = foldedTokens(itemSearchWords(item).join(QLatin1Char(' ')));

    for (const QStringList& phrase : phrases_) {
        bool found = false;
        for (int start = 0; !found && start + phrase.size() <= tokens.size(); ++start) {
            int i = 0;
            while (i < phrase.size() && tokens.at(start + i) == phrase.at(i))
                ++i;
            found = i == phrase.size();
        }
        if (!found)
            return Outside;
    }
    for (const QString& word : words_) {
        bool found = false;
        for (const QString& token : tokens) {
            if (token.contains(word)) {
                found = true;
                break;
            }
        }
        if (!found)
            return Outside;
    }
    return Inside;
}

bool DBOpsUncommitedCacheFilter::conditionHolds(const MediaItem& item, const SearchCondition& condition) const
{
    if (!condition.second)
        return false;
    const QVariant value = itemValue(item, condition.first);
    return value.isValid() && condition.second->matches(value);
}

bool DBOpsUncommitedCacheFilter::takes(const MediaItem& item) const
{
    if (matchAll_) {
        if (scopeTest(item) == Outside)
            return false;
        for (const SearchCondition& condition : conditions_) {
            if (!conditionHolds(item, condition))
                return false;
        }
        return textTest(item) != Outside;
    }
    if (scopeTest(item) == Inside)
        return true;
    for (const SearchCondition& condition : conditions_) {
        if (conditionHolds(item, condition))
            return true;
    }
    return textTest(item) == Inside;
}

void DBOpsUncommitedCacheFilter::filterMediaItem(const MediaItem& item)
{
    const bool in = takes(item);
    if (collecting) {
        (in ? pendingIns : pendingOuts).append(item);
        return;
    }
    if (in)
        emit filteredIns(path_, MediaList{item}, data_);
    else
        emit filteredOuts(path_, MediaList{item}, data_);
}

void DBOpsUncommitedCacheFilter::filterMediaItems(const MediaList& items)
{
    MediaList ins;
    MediaList outs;
    for (const MediaItem& item : items)
        (takes(item) ? ins : outs).append(item);
    if (!outs.isEmpty())
        emit filteredOuts(path_, withoutRepeats(outs), data_);
    if (!ins.isEmpty())
        emit filteredIns(path_, withoutRepeats(ins), data_);
}

MediaList DBOpsUncommitedCacheFilter::withoutRepeats(const MediaList& items)
{
    QSet<QUuid> seen;
    MediaList reversed;
    reversed.reserve(items.size());
    for (int i = items.size() - 1; i >= 0; --i) {
        const MediaItem& item = items.at(i);
        if (seen.contains(item.id()))
            continue;
        seen.insert(item.id());
        reversed.append(item);
    }
    return MediaList(reversed.rbegin(), reversed.rend());
}

DBOpsUncommitedCacheSearchFilter::DBOpsUncommitedCacheSearchFilter(const UniPath& path, const ParsedSearch& search,
                                                                   const QUuid& id, QObject* parent)
    : DBOpsUncommitedCacheFilter(SearchKind, path, QVariant::fromValue(id), parent), search_(search)
{
    for (const SearchCondition& condition : search.conditions) {
        std::shared_ptr<const SearchValueData> matcher;
        if (condition.second)
            matcher = std::shared_ptr<const SearchValueData>(condition.second->clone());
        conditions_.append(SearchCondition(condition.first, matcher));
    }
    for (const VirtualPath& vp : search.virtualPaths) {
        VirtualPaths one;
        one.insert(vp);
        conditions_.append(SearchCondition(MediaItemPropertyID::MPR_VirtualPaths,
                                           std::make_shared<const SVDVirtualPaths>(one, SetMatchMode::All)));
    }
    setWordsAndPhrases(search.words, search.phrases);
    matchAll_ = true;
}

DBOpsUncommitedCacheDynamicPathFilter::DBOpsUncommitedCacheDynamicPathFilter(const UniPath& path, QObject* parent)
    : DBOpsUncommitedCacheFilter(DynamicPathKind, path, QVariant(), parent)
{
    const VirtualPath vp = path.virtualPath();
    if (path.kind() != UniPath::Virtual || !isSmartCollection(vp))
        return;
    const MediaItemsQuery query = MediaItemsQuery::fromVirtualPath(vp);
    for (const auto& term : query.searchTerms()) {
        std::shared_ptr<const SearchValueData> matcher;
        if (term.second.data())
            matcher = std::shared_ptr<const SearchValueData>(term.second.data()->clone());
        conditions_.append(SearchCondition(term.first, matcher));
    }
    matchAll_ = query.mode() == MediaItemsQuery::AllTerms;
}
