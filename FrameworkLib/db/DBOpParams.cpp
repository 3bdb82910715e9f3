#include "FrameworkLib/db/DBOpParams.h"

namespace DBOpParams {

namespace {

template <class T> T fromVariant(const QVariant& value, int typeId)
{
    if (value.userType() == typeId)
        return value.value<T>();
    QVariant converted = value;
    if (converted.isValid() && converted.convert(typeId))
        return converted.value<T>();
    return T();
}

} // namespace

int updateEditFieldsTypeId()
{
    static const int id = qRegisterMetaType<DBOpUpdateEditFieldsParamsType>("DBOpUpdateEditFieldsParamsType");
    return id;
}

int moveAllTypeId()
{
    static const int id = qRegisterMetaType<DBOpMoveAllParamsType>("DBOpMoveAllParamsType");
    return id;
}

int deleteVirtualPathsTypeId()
{
    static const int id = qRegisterMetaType<DBOpDeleteVirtualPathsParamsType>("DBOpDeleteVirtualPathsParamsType");
    return id;
}

DBOpUpdateEditFieldsParamsType updateEditFields(const QVariant& value)
{
    return fromVariant<DBOpUpdateEditFieldsParamsType>(value, updateEditFieldsTypeId());
}

DBOpMoveAllParamsType moveAll(const QVariant& value)
{
    return fromVariant<DBOpMoveAllParamsType>(value, moveAllTypeId());
}

DBOpDeleteVirtualPathsParamsType deleteVirtualPaths(const QVariant& value)
{
    return fromVariant<DBOpDeleteVirtualPathsParamsType>(value, deleteVirtualPathsTypeId());
}

QVariant toVariant(const DBOpUpdateEditFieldsParamsType& fields)
{
    return QVariant(updateEditFieldsTypeId(), &fields);
}

QVariant toVariant(const DBOpMoveAllParamsType& move)
{
    return QVariant(moveAllTypeId(), &move);
}

QVariant toVariant(const DBOpDeleteVirtualPathsParamsType& paths)
{
    return QVariant(deleteVirtualPathsTypeId(), &paths);
}

} // namespace DBOpParams
