#include "FrameworkLib/mediaitems/StrokeList.h"

#include <QDataStream>

namespace {
const int registered = [] {
    qRegisterMetaType<StrokeList>("StrokeList");
    return 0;
}();
} // namespace

QByteArray StrokeList::toBytes(const StrokeList& list)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << list.untouched_ << list.text_;
    return bytes;
}
