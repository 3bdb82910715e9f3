#include "FrameworkLib/db/DBAttributeValues.h"

#include "FrameworkLib/db/DBIdProvider.h"
#include "FrameworkLib/mediaitems/MediaItemPropertyID.h"

#include <QSqlQuery>

#include <cmath>

namespace DBAttributeValues {

const QString kInsertStrValue = QStringLiteral(
    "INSERT INTO AttributeValues (Id, AttribId, StrValue) VALUES (:attribvalueid, :attribid, :attribvalue) "
    "ON CONFLICT(Id) DO NOTHING");
const QString kInsertIntValue = QStringLiteral(
    "INSERT INTO AttributeValues (Id, AttribId, IntValue) VALUES (:attribvalueid, :attribid, :attribvalue) "
    "ON CONFLICT(Id) DO NOTHING");
const QString kInsertFloatValue = QStringLiteral(
    "INSERT INTO AttributeValues (Id, AttribId, FloatValue) VALUES (:attribvalueid, :attribid, :attribvalue) "
    "ON CONFLICT(Id) DO NOTHING");
const QString kInsertMediaLink = QStringLiteral("INSERT INTO MediaAttribs (MediaId, ValueId) VALUES (:mediaid, "
                                                ":mediavalueid)");
const QString kInsertEditLink = QStringLiteral("INSERT INTO EditAttribs (EditId, ValueId) VALUES (:editid, "
                                               ":editvalueid)");

namespace {

const QString kValueIdKey = QStringLiteral(":attribvalueid");
const QString kAttributeIdKey = QStringLiteral(":attribid");
const QString kValueKey = QStringLiteral(":attribvalue");

enum class Kind
{
    Text,
    Int,
    Float
};

Kind kindOf(qint64 attributeId)
{
    switch (attributeId) {
    case 4:
    case 5:
    case 7:
    case 18:
    case 22: return Kind::Int;
    case 15:
    case 16:
    case 19: return Kind::Float;
    default: return Kind::Text;
    }
}

QStringList build(const MediaItem& item, DBIdProvider& ids, NewRows& rows, QVariantList& linkIds,
                  std::initializer_list<qint64> attributes)
{
    QStringList cached;
    for (qint64 attributeId : attributes) {
        const auto property
            = MediaItemPropertyID(quint32(MediaItemPropertyID::MPR_DatabaseAttributesBase) + quint32(attributeId));
        QVariant raw = item.property(property);
        const Kind kind = kindOf(attributeId);
        if (kind == Kind::Text) {
            if (raw.toString().isNull())
                continue; // not set
        } else if (!raw.isValid() || raw.isNull()) {
            raw = 0; // numbers are always recorded
        }
        // The value in its attribute's type before the lookup; a number that is not finite
        // is not recorded (NaN equals nothing, so it would get a new row on every write).
        const QVariant value = DBIdProvider::normalizedValue(attributeId, raw);
        if (!value.isValid())
            continue;
        qint64 id = ids.attributeValueId(attributeId, value);
        if (id < 0)
            id = ids.addAttributeValue(attributeId, value);
        if (id < 0)
            continue; // logged by the provider
        if (ids.isAttributeValuePending(id)) {
            rows.valueIds << QVariant(id);
            rows.attributeIds << QVariant(attributeId);
            // A float is bound as double: the driver would bind a float as text.
            rows.values << (kind == Kind::Float ? QVariant(double(value.toFloat())) : value);
        }
        linkIds << QVariant(id);
        cached << QString::number(id);
    }
    return cached;
}

} // namespace

QStringList mediaAttributesIdList(const MediaItem& item, DBIdProvider& ids, NewRows& rows, QVariantList& linkIds)
{
    return build(item, ids, rows, linkIds, {12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22});
}

QStringList editAttributesIdList(const MediaItem& item, DBIdProvider& ids, NewRows& rows, QVariantList& linkIds)
{
    return build(item, ids, rows, linkIds, {4, 5, 6, 7, 8, 9, 10, 11, 1, 2, 3});
}

int nextValueRowStatement(const QHash<QString, QVariant>& values, int strIndex, int intIndex, int floatIndex)
{
    const QVariantList valueIds = values.value(kValueIdKey).toList();
    const QVariantList attributeIds = values.value(kAttributeIdKey).toList();
    const QVariantList rowValues = values.value(kValueKey).toList();
    if (valueIds.size() != attributeIds.size() || valueIds.size() != rowValues.size())
        return -2;
    if (valueIds.isEmpty())
        return -1;
    switch (kindOf(attributeIds.first().toLongLong())) {
    case Kind::Int: return intIndex;
    case Kind::Float: return floatIndex;
    case Kind::Text: break;
    }
    return strIndex;
}

bool bindAndTakeFront(QSqlQuery& statement, QHash<QString, QVariant>& values, const QString& key)
{
    auto it = values.find(key);
    if (it == values.end())
        return false;
    QVariantList list = it->toList();
    if (list.isEmpty())
        return false;
    statement.bindValue(key, list.takeFirst());
    *it = list;
    return true;
}

void bindAndTakeValueRow(QSqlQuery& statement, QHash<QString, QVariant>& values)
{
    bindAndTakeFront(statement, values, kValueIdKey);
    bindAndTakeFront(statement, values, kAttributeIdKey);
    bindAndTakeFront(statement, values, kValueKey);
}

} // namespace DBAttributeValues
