#pragma once

#include "FrameworkLib/db/DBOpMultiUpdate.h"
#include "FrameworkLib/mediaitems/MediaItemPropertyID.h"

#include <QList>

// Rewrites the virtual paths of edits alone: the full-text row's virtual-path words, the
// edit's cached list and its links, replaced wholesale. The only field it writes is
// MPR_VirtualPaths: a list naming any other field is refused (logged, the operation ends
// failed without writing) rather than dropped; such changes go as edit updates.
class DBOpUpdateEditFields : public DBOpMultiUpdate
{
    Q_OBJECT
public:
    DBOpUpdateEditFields(const DBIdProvider& ids, const QList<MediaItem>& items,
                         const QList<MediaItemPropertyID>& fields, QObject* parent = nullptr);

    void buildDBQuery() override;
    const QList<MediaItemPropertyID>& fields() const { return fields_; }

protected:
    QStringList queryStatements() const override;
    DBQuery::Logic queryLogic() const override;
    QHash<QString, QVariant> queryValues(const MediaItem& item) override;
    bool linksVirtualPaths() const override { return true; }

private:
    QList<MediaItemPropertyID> fields_;
};
