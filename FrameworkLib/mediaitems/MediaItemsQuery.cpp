#include "FrameworkLib/mediaitems/MediaItemsQuery.h"

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/mediaitems/MediaItemHandler.h"
#include "FrameworkLib/mediaitems/SearchWords.h"

namespace {

const QString kDefaultName = QStringLiteral("default");
const QString kQueryPrefix = QStringLiteral("?:/");
// The first item property id: terms below it are no catalogue conditions.
constexpr qint64 kFirstPropertyId = 0x65786966;

bool termsEqual(const MediaItemsQuery::Terms& a, const MediaItemsQuery::Terms& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (a.at(i).property != b.at(i).property || a.at(i).value != b.at(i).value)
            return false;
    return true;
}

QChar modeLetter(int mode)
{
    if (mode == MediaItemsQuery::AnyTerm)
        return QLatin1Char('*');
    if (mode == MediaItemsQuery::AllTerms)
        return QLatin1Char('+');
    return QLatin1Char('!');
}

} // namespace

// ---- PropertiesQuery -----------------------------------------------------------------------

bool PropertiesQuery::differs(const Query& other) const
{
    if (other.isStrict())
        return true;
    const auto& o = static_cast<const PropertiesQuery&>(other);
    if (&o.terms_ == &terms_)
        return o.mode_ != mode_;
    // Without terms both match every item whatever their modes, and both write the same
    // (empty) text, so the mode cannot tell them apart.
    if (terms_.isEmpty() && o.terms_.isEmpty())
        return false;
    return o.mode_ != mode_ || !termsEqual(terms_, o.terms_);
}

bool PropertiesQuery::matches(const Query& other) const
{
    if (other.isStrict())
        return matchesProperties(static_cast<const StrictQuery&>(other).properties());
    return !differs(other);
}

bool PropertiesQuery::matchesProperties(const MediaItemProperties_t& properties) const
{
    const bool any = mode_ == MediaItemsQuery::AnyTerm;
    if (terms_.isEmpty())
        return true;
    for (const MediaItemsQuery::Term& term : terms_) {
        bool holds = false;
        if (!term.value.isNull()) {
            const auto it = properties.constFind(MediaItemPropertyID(quint32(term.property)));
            holds = it != properties.constEnd() && term.value.matches(it.value());
        }
        if (any && holds)
            return true;
        if (!any && !holds)
            return false;
    }
    return !any;
}

QString PropertiesQuery::toString() const
{
    if (terms_.isEmpty())
        return QString();
    QString text = QStringLiteral("0:") + QString::number(major_) + QLatin1Char('.') + QString::number(minor_)
        + QLatin1Char('&') + modeLetter(mode_);
    for (const MediaItemsQuery::Term& term : terms_) {
        text += QLatin1Char('\n');
        text += QString::number(term.property);
        text += QLatin1Char(':');
        text += term.value.toString();
    }
    return text;
}

void PropertiesQuery::clear()
{
    terms_.clear();
    major_ = 0;
    minor_ = 1;
    mode_ = MediaItemsQuery::AllTerms;
}

std::shared_ptr<PropertiesQuery> PropertiesQuery::fromText(const QString& text)
{
    auto q = std::make_shared<PropertiesQuery>();
    if (text.isEmpty())
        return q;
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // A text that does not open with a header is no query: nothing of it is read.
    if (lines.isEmpty() || !lines.first().startsWith(QLatin1String("0:")))
        return q;
    const QStringList header = lines.first().mid(2).split(QLatin1Char('&'), Qt::KeepEmptyParts);
    if (header.size() >= 2) {
        const QStringList version = header.at(0).split(QLatin1Char('.'), Qt::KeepEmptyParts);
        if (version.size() == 2) {
            bool okMajor = false;
            bool okMinor = false;
            q->major_ = version.at(0).toInt(&okMajor);
            q->minor_ = version.at(1).toInt(&okMinor);
            if (!okMajor || !okMinor) {
                q->major_ = 0;
                q->minor_ = 1;
            }
            q->mode_ = header.at(1).startsWith(QLatin1Char('*')) ? MediaItemsQuery::AnyTerm : MediaItemsQuery::AllTerms;
        }
    }
    for (int i = 1; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        bool ok = false;
        qint64 property = line.left(colon).toLongLong(&ok);
        if (!ok)
            property = 0;
        if (property == -1)
            continue;
        q->terms_.append(MediaItemsQuery::Term(property, SearchValue::fromString(line.mid(colon + 1))));
    }
    return q;
}

// ---- StrictQuery ---------------------------------------------------------------------------

StrictQuery::StrictQuery(std::shared_ptr<MediaItem::Data> item) : item_(std::move(item))
{
    if (!item_)
        item_ = std::make_shared<MediaItem::Data>(MediaItem::NullItemType);
    snapshot_ = takeSnapshot(item_);
}

MediaItemProperties_t StrictQuery::takeSnapshot(const std::shared_ptr<MediaItem::Data>& data)
{
    MediaItemProperties_t all;
    {
        // The pool's thread writes items under the send lock: copy the values under it, and
        // build the words from the copy without holding it.
        MediaItemSendLock lock;
        all = data->allProperties();
    }
    if (data->type == MediaItem::ImageItemType)
        all.insert(MediaItemPropertyID::MPR_AnySearchableText, imageSearchWords(all).join(QLatin1Char(' ')));
    return all;
}

bool StrictQuery::differs(const Query& other) const
{
    if (!other.isStrict())
        return true;
    return static_cast<const StrictQuery&>(other).item_ != item_;
}

void StrictQuery::clear()
{
    item_ = std::make_shared<MediaItem::Data>(MediaItem::NullItemType);
    snapshot_.clear();
}

// ---- MediaItemsQuery -----------------------------------------------------------------------

MediaItemsQuery::MediaItemsQuery() : MediaItemsQuery(kDefaultName) {}

MediaItemsQuery::MediaItemsQuery(const QString& name) : query_(std::make_shared<PropertiesQuery>()), name_(name) {}

MediaItemsQuery::MediaItemsQuery(const Terms& terms, int mode, const QString& name)
    : query_(std::make_shared<PropertiesQuery>(terms, mode)), name_(name)
{}

MediaItemsQuery::MediaItemsQuery(const std::shared_ptr<MediaItem::Data>& item)
    : query_(std::make_shared<StrictQuery>(item)), name_(QLatin1String(""))
{}

bool MediaItemsQuery::matches(const MediaItem& item) const
{
    if (query_->isStrict())
        return item.sharedData() == static_cast<const StrictQuery&>(*query_).item();
    return query_->matches(StrictQuery(item.sharedData()));
}

QList<QPair<MediaItemPropertyID, SearchValue>> MediaItemsQuery::searchTerms() const
{
    QList<QPair<MediaItemPropertyID, SearchValue>> result;
    if (query_->isStrict())
        return result;
    for (const Term& term : static_cast<const PropertiesQuery&>(*query_).termList())
        if (term.property >= kFirstPropertyId)
            result.append(qMakePair(MediaItemPropertyID(quint32(term.property)), term.value));
    return result;
}

MediaItemsQuery MediaItemsQuery::fromText(const QString& text)
{
    MediaItemsQuery q(kDefaultName);
    q.query_ = PropertiesQuery::fromText(text);
    return q;
}

VirtualPath MediaItemsQuery::toVirtualPath() const
{
    return VirtualPath(VirtualPath::CollectionScheme, VirtualPath::Fragments{name_},
                       VirtualPath::Data::fromString(kQueryPrefix + toText()));
}

bool MediaItemsQuery::writeToVirtualPath(VirtualPath* path) const
{
    const VirtualPath written = toVirtualPath();
    // Read back from the path's own text, as the smart-collection file will give it.
    const MediaItemsQuery readBack = fromVirtualPath(VirtualPath::parse(written.toString()));
    if (readBack != *this) {
        logMessage(QStringLiteral("[Warning] - Smart collection \"%1\" not saved: its conditions hold a tab, line "
                                  "feed or other separator of the stored form and would not read back as set")
                       .arg(name_));
        return false;
    }
    if (path)
        *path = written;
    return true;
}

MediaItemsQuery MediaItemsQuery::fromVirtualPath(const VirtualPath& path)
{
    if (!path.isValid() || path.data().kind != VirtualPath::Data::QueryData)
        return MediaItemsQuery();
    MediaItemsQuery q = fromText(path.data().value);
    q.name_ = path.fragments().isEmpty() ? kDefaultName : path.fragments().last();
    return q;
}
