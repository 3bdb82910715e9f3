#include "FrameworkLib/imageio/ExportMetadata.h"

#include "FrameworkLib/settings/ShellServices.h"

QString exportSoftwareName()
{
    const std::shared_ptr<ShellServices> shell = ShellServices::instance();
    return QStringLiteral("%1 %2").arg(shell->companyFolderName(), shell->productName());
}

MetaDataIO::ExportMetadataOptions exportMetadataOptions(const ExportOptions& options)
{
    MetaDataIO::ExportMetadataOptions m;
    m.includeMetadata = options.includeMetadata;
    m.removeLocationInfo = options.removeLocationInfo;
    m.removeKeywords = options.removeKeywords;
    m.removeKeywordSet = options.removeKeywordSet;
    m.keepCollections = options.keepCollections;
    return m;
}
