// Arbitrary cached lists (the catalogue's "3,5" texts of value ids) applied to an item:
// no crash, and only ids the provider knows set a property.
#include "FrameworkLib/db/DBIdProvider.h"
#include "FrameworkLib/db/DBUtil.h"
#include "FrameworkLib/mediaitems/ImageMediaItem.h"
#include "FrameworkLib/mediaitems/MediaItemPropertyID.h"

#include "FuzzCheck.h"

#include <QString>
#include <QUuid>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static DBIdProvider ids = [] {
        DBIdProvider made;
        made.addAttributeValue(12, QStringLiteral("Canon")); // id 0
        made.addAttributeValue(18, 400); // id 1
        made.addAttributeValue(16, 35.5); // id 2
        return made;
    }();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    ImageMediaItem item(QUuid(), QStringLiteral("/p/"), QStringLiteral("a.jpg"));
    DBUtil::applyCachedAttributes(ids, text, item);
    const QVariant make
        = item.property(MediaItemPropertyID(quint32(MediaItemPropertyID::MPR_DatabaseAttributesBase) + 12));
    FUZZ_CHECK(!make.isValid() || make.toString().isEmpty() || make.toString() == QLatin1String("Canon"));
    const int iso = item.property(MediaItemPropertyID::MPR_ISO).toInt();
    FUZZ_CHECK(iso == 0 || iso == 400);
    return 0;
}
