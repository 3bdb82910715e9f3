#include "FrameworkLib/mediapool/PoolTypes.h"

#include <mutex>

#include "FrameworkLib/virtualpaths/UniPath.h"
#include "FrameworkLib/virtualpaths/VirtualPaths.h"

VirtualMediaItem::VirtualMediaItem() : master(std::make_shared<MediaItem::Data>(MediaItem::NullItemType)) {}

VirtualMediaItem::VirtualMediaItem(const MediaList& items) : VirtualMediaItem()
{
    if (items.isEmpty())
        return;
    master = items.first();
    copies = items.mid(1);
}

QString extractExt(const QString& fileName)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.mid(dot);
}

QString poolMutationText(PoolMutation m)
{
    switch (m) {
    case PoolMutation::Accepted: return QStringLiteral("accepted");
    case PoolMutation::NotLoaded: return QStringLiteral("not loaded");
    case PoolMutation::NotFound: return QStringLiteral("not found");
    case PoolMutation::Conflict: return QStringLiteral("conflict");
    case PoolMutation::Quitting: return QStringLiteral("quitting");
    default: return QStringLiteral("refused");
    }
}

void registerPoolMetaTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        registerMediaItemMetaTypes();
        registerVirtualPathsMetaTypes();
        qRegisterMetaType<MediaList>("MediaList");
        qRegisterMetaType<MediaList>("QList<MediaItemPtr>");
        qRegisterMetaType<MediaFileList>("MediaFileList");
        qRegisterMetaType<FolderStringList>("FolderStringList");
        qRegisterMetaType<UniPath>("UniPath");
        qRegisterMetaType<VirtualMediaItem>("VirtualMediaItem");
        qRegisterMetaType<SearchCriteria>("SearchCriteria");
        qRegisterMetaType<QSet<QUuid>>("QSet<QUuid>");
    });
}
