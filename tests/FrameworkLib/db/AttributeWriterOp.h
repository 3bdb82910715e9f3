#pragma once

#include "FrameworkLib/db/DBAttributeValues.h"
#include "FrameworkLib/db/DBOpMultiUpdate.h"

// Writes what adding an item writes of its attributes: the pending AttributeValues rows,
// the media and edit links, and the item's full-text row (when :searchpath is given).
class AttributeWriterOp : public DBOpMultiUpdate
{
public:
    using DBOpMultiUpdate::DBOpMultiUpdate;

    // The last item's cached id lists.
    QString mediaCached, editCached;
    // Makes the lists of the next item's rows unequal.
    bool breakLists = false;

protected:
    QStringList queryStatements() const override
    {
        static const QStringList statements{
            DBAttributeValues::kInsertStrValue,
            DBAttributeValues::kInsertIntValue,
            DBAttributeValues::kInsertFloatValue,
            DBAttributeValues::kInsertMediaLink,
            DBAttributeValues::kInsertEditLink,
            QStringLiteral("INSERT INTO EditsSearch (EditId, Path, FileName, Attributes, VirtualPaths) VALUES "
                           "(:editid, :searchpath, :searchfilename, :attributes, :searchvirtualpaths)")};
        return statements;
    }
    DBQuery::Logic queryLogic() const override
    {
        return [](BasicQueryGroup& group, int, QHash<QString, QVariant>& values) {
            const int row = DBAttributeValues::nextValueRowStatement(values, 0, 1, 2);
            if (row == -2)
                return -1;
            if (row >= 0) {
                DBAttributeValues::bindAndTakeValueRow(group.queries[row], values);
                return row;
            }
            if (DBAttributeValues::bindAndTakeFront(group.queries[3], values, QStringLiteral(":mediavalueid"))) {
                group.queries[3].bindValue(QStringLiteral(":mediaid"), values.value(QStringLiteral(":mediaid")));
                return 3;
            }
            if (DBAttributeValues::bindAndTakeFront(group.queries[4], values, QStringLiteral(":editvalueid"))) {
                group.queries[4].bindValue(QStringLiteral(":editid"), values.value(QStringLiteral(":editid")));
                return 4;
            }
            if (values.contains(QStringLiteral(":searchpath"))) {
                bindValues(group.queries[5], values);
                values.remove(QStringLiteral(":searchpath"));
                return 5;
            }
            return int(group.queries.size());
        };
    }
    QHash<QString, QVariant> queryValues(const MediaItem& item) override
    {
        DBAttributeValues::NewRows rows;
        QVariantList mediaLinks, editLinks;
        mediaCached = DBAttributeValues::mediaAttributesIdList(item, idProvider(), rows, mediaLinks).join(',');
        editCached = DBAttributeValues::editAttributesIdList(item, idProvider(), rows, editLinks).join(',');
        if (breakLists)
            rows.attributeIds.removeLast();
        QHash<QString, QVariant> values{
            {QStringLiteral(":attribvalueid"), rows.valueIds}, {QStringLiteral(":attribid"), rows.attributeIds},
            {QStringLiteral(":attribvalue"), rows.values},     {QStringLiteral(":mediavalueid"), mediaLinks},
            {QStringLiteral(":editvalueid"), editLinks},       {QStringLiteral(":mediaid"), qint64(qHash(item.id()))},
            {QStringLiteral(":editid"), item.id().toString()}};
        if (!searchTexts.isEmpty()) {
            values.insert(QStringLiteral(":searchpath"), searchTexts.value(0));
            values.insert(QStringLiteral(":searchfilename"), searchTexts.value(1));
            values.insert(QStringLiteral(":attributes"), searchTexts.value(2));
            values.insert(QStringLiteral(":searchvirtualpaths"), searchTexts.value(3));
        }
        return values;
    }

public:
    QStringList searchTexts;
};
