#include "FrameworkLib/mediaitems/MediaItemPropertyID.h"

namespace MediaItemProperties {

bool isDatabaseAttribute(MediaItemPropertyID id)
{
    return quint32(id) > quint32(MediaItemPropertyID::MPR_DatabaseAttributesBase)
        && quint32(id) < quint32(MediaItemPropertyID::MPR_DatabaseAttributesLast);
}

int attributeNumber(MediaItemPropertyID id)
{
    if (!isDatabaseAttribute(id))
        return 0;
    return int(quint32(id) - quint32(MediaItemPropertyID::MPR_DatabaseAttributesBase));
}

bool isSearchOnly(MediaItemPropertyID id)
{
    switch (id) {
    case MediaItemPropertyID::MPR_IsVirtualCopy:
    case MediaItemPropertyID::MPR_HasEdits:
    case MediaItemPropertyID::MPR_IsCropped:
    case MediaItemPropertyID::MPR_SearchReserved:
    case MediaItemPropertyID::MPR_AnySearchableText: return true;
    default: return false;
    }
}

QString idText(MediaItemPropertyID id)
{
    const quint32 v = quint32(id);
    QString text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((v >> shift) & 0xff);
        if (c < 0x20 || c > 0x7e)
            return QStringLiteral("0x%1").arg(v, 8, 16, QLatin1Char('0'));
        text.append(QLatin1Char(c));
    }
    return text;
}

QString searchCriterionQuery(MediaItemPropertyID id, bool value)
{
    // Constant texts: the search never splices an item's value into SQL.
    switch (id) {
    case MediaItemPropertyID::MPR_IsVirtualCopy:
        return value ? QStringLiteral("SELECT E.Id FROM Edits E WHERE Master!=Id")
                     : QStringLiteral("SELECT E.Id FROM Edits E WHERE Master=Id");
    case MediaItemPropertyID::MPR_HasEdits:
        return value ? QStringLiteral("SELECT E.Id FROM Edits E WHERE E.HasEdits")
                     : QStringLiteral("SELECT E.Id FROM Edits E WHERE NOT E.HasEdits");
    default: return QString();
    }
}

} // namespace MediaItemProperties

const QVector<int>& databaseAttributeTypes()
{
    static const QVector<int> types = [] {
        const int s = QMetaType::QString, i = QMetaType::Int, f = QMetaType::Float;
        return QVector<int>{
            s, s, s, i, // name, title, caption, orientation
            i, s, i, // rating, colour label, pick flag
            s, s, s, s, // copyright, contact name, address, e-mail
            s, s, s, // camera make, model, lens
            f, f, // focal length in 35 mm terms, focal length
            s, i, f, // shutter time, ISO, f-stop
            s, s, i, // camera serial, further text, flash
        };
    }();
    return types;
}
