#include "FrameworkLib/metadata/PushMetaData.h"

#include "FrameworkLib/metadata/MetaDataIO.h"

bool PushMetaData(const MediaItem& item)
{
    return MetaDataIO::PushMetaData(item);
}

std::shared_ptr<ItemMetadataReader> makeItemMetadataReader()
{
    struct Reader : ItemMetadataReader
    {
        bool read(const MediaItem& item) override { return PushMetaData(item); }
    };
    return std::make_shared<Reader>();
}
