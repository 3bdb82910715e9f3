#pragma once

#include "FrameworkLib/mediaitems/MediaItemPropertyID.h"
#include "FrameworkLib/util/FolderString.h"
#include "FrameworkLib/virtualpaths/VirtualPath.h"

#include <QList>
#include <QMetaType>
#include <QVariant>
#include <QVector>

// The arguments that some kinds of catalogue change carry in their QVariant, each
// registered under its own name on first use.

// Kind 6: the edit fields to rewrite.
using DBOpUpdateEditFieldsParamsType = QList<MediaItemPropertyID>;
// Kind 11: the virtual paths to delete (a sequential container: a QVariant holding it can be
// walked element by element).
using DBOpDeleteVirtualPathsParamsType = QList<VirtualPath>;

// Kind 8: folders moved or renamed on disk. to[i] is the new folder of from[i]; entries of
// the longer list past the shorter one are ignored.
struct DBOpMoveAllParamsType
{
    QVector<FolderString> from;
    QVector<FolderString> to;
    bool flag = false; // set by the media items pool; read by no operation
};

Q_DECLARE_METATYPE(DBOpMoveAllParamsType)

namespace DBOpParams {

// The type ids of the three records, registered under their names once per process.
int updateEditFieldsTypeId();
int moveAllTypeId();
int deleteVirtualPathsTypeId();

// The record a QVariant holds, or one it converts to; an empty record otherwise.
DBOpUpdateEditFieldsParamsType updateEditFields(const QVariant& value);
DBOpMoveAllParamsType moveAll(const QVariant& value);
DBOpDeleteVirtualPathsParamsType deleteVirtualPaths(const QVariant& value);

QVariant toVariant(const DBOpUpdateEditFieldsParamsType& fields);
QVariant toVariant(const DBOpMoveAllParamsType& move);
QVariant toVariant(const DBOpDeleteVirtualPathsParamsType& paths);

} // namespace DBOpParams
