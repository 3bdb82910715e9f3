#include "GenFilter/GeneralFilter.h"

#include "FrameworkLib/core/ApplicationLog.h"
#include "GenFilter/BaseGraphicsApplication.h"

#include <QDir>
#include <QFileInfo>

namespace {

class ProductFilter : public Filter
{
public:
    QStringList contentSubfolders() const override
    {
        return {QStringLiteral("ColorFilter"), QStringLiteral("ColorSaturation"), QStringLiteral("Textures"),
                QStringLiteral("BokehLens")};
    }
};

} // namespace

GeneralFilter::GeneralFilter() : productFilter_(std::make_shared<ProductFilter>())
{
    BaseGraphicsApplication::registerProductResources();
}

GeneralFilter::~GeneralFilter()
{
    BaseGraphicsApplication::unregisterProductResources();
}

QString GeneralFilter::contentFolder() const
{
    const QString folder = BaseGraphicsApplication::systemDataPath();
    return QFileInfo(folder).isDir() ? QDir(folder).absolutePath() : QString();
}

IGeneralFilter* createGeneralFilter(int)
{
    try {
        return new GeneralFilter();
    } catch (const std::exception& e) {
        logMessage(QStringLiteral("createGeneralFilter: %1").arg(QString::fromLocal8Bit(e.what())));
    }
    return nullptr;
}

void destroyGeneralFilter(IGeneralFilter* filter)
{
    delete filter;
}
