#include "GenFilter/GeneralFilter.h"

#include "FrameworkLib/core/AppFolders.h"
#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/mediaitems/ProductFilterHooks.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "GenFilter/BaseGraphicsApplication.h"
#include "GenFilter/filters/StrovanFilter.h"
#include "GenFilter/filters/StrovanRenderPipeline.h"
#include "kslib/KSColor.h"

#include <QDir>
#include <QFileInfo>

std::atomic<GeneralFilter*> GeneralFilter::current_{nullptr};

namespace {

// Holds the registration for the object's lifetime, and releases it when construction fails.
struct ResourceHold
{
    ResourceHold() { BaseGraphicsApplication::registerProductResources(); }
    ~ResourceHold()
    {
        if (!kept)
            BaseGraphicsApplication::unregisterProductResources();
    }
    bool kept = false;
};

// What the edit parameters need of the product filter: reached through the current
// general filter at the moment of the call.
class CurrentFilterHooks : public ProductFilterHooks
{
public:
    bool upgrade(MediaParams& params) const override
    {
        GeneralFilter* general = GeneralFilter::current();
        const std::shared_ptr<Filter> filter = general ? general->filter() : nullptr;
        return filter ? filter->upgradeParameters(params) : ProductFilterHooks::upgrade(params);
    }
    QString displayText(int key, const QVariant& value) const override
    {
        GeneralFilter* general = GeneralFilter::current();
        const std::shared_ptr<Filter> filter = general ? general->filter() : nullptr;
        return filter ? filter->valueDisplayText(key, value) : QString();
    }
};

QString relativeDataPath()
{
    return BaseGraphicsApplication::companyName() + QLatin1Char('/') + BaseGraphicsApplication::productName();
}

} // namespace

GeneralFilter::GeneralFilter(int identifier)
{
    ResourceHold resources;
    setColorConversionFunction(&identityColorConversion);
    filter_ = createProductFilter(identifier);
    filter_->declareParameters();
    Service<ProductFilterHooks>::install(std::make_shared<CurrentFilterHooks>());
    installStrovanPipelineFactories();
    // Published last: a construction that throws never leaves a dangling current pointer.
    current_.store(this);
    resources.kept = true;
}

GeneralFilter::~GeneralFilter()
{
    GeneralFilter* self = this;
    current_.compare_exchange_strong(self, nullptr);
    BaseGraphicsApplication::unregisterProductResources();
}

GeneralFilter* GeneralFilter::current()
{
    return current_.load();
}

void GeneralFilter::setCurrent(GeneralFilter* filter)
{
    current_.store(filter);
}

QString GeneralFilter::productFamilyName() const
{
    return BaseGraphicsApplication::productWord();
}

QString GeneralFilter::eventName() const
{
    const char* name = filter_ ? filter_->eventName() : nullptr;
    return name ? QString::fromLatin1(name) : QString();
}

QString GeneralFilter::currentTitle(const MediaParams& current) const
{
    return filter_ ? filter_->windowTitle(current) : QString();
}

QString GeneralFilter::systemDataFolder() const
{
    const QString folder = BaseGraphicsApplication::systemDataPath();
    return QFileInfo(folder).isDir() ? QDir(folder).absolutePath() : QString();
}

QString GeneralFilter::userDataFolder() const
{
    const QString base = BaseGraphicsApplication::userFolder();
    const QString path = base + QLatin1Char('/') + relativeDataPath();
    if (!QFileInfo(path).isDir() && !AppFolders::makePath(path)) {
        // The bare user folder is no answer: callers would write the product's files there.
        logMessage(QStringLiteral("GeneralFilter: cannot create the user data folder %1").arg(path));
        return QString();
    }
    return QDir(path).absolutePath();
}

int GeneralFilter::queryA() const
{
    return filter_->queryA();
}
int GeneralFilter::queryE() const
{
    return filter_->queryE();
}
bool GeneralFilter::supportsLabColor() const
{
    return filter_->supportsLabColor();
}
bool GeneralFilter::queryF() const
{
    return filter_->queryF();
}
int GeneralFilter::queryL() const
{
    return filter_->queryL();
}
int GeneralFilter::queryC() const
{
    return filter_->queryC();
}
int GeneralFilter::queryB() const
{
    return filter_->queryB();
}

int GeneralFilter::currentHostOutputMode(const MediaParams& current) const
{
    bool ok = false;
    const int mode = current.value(paramKey("FiMO")).toInt(&ok);
    return filter_->hostOutputMode(ok ? mode : 0, current);
}

IGeneralFilter* createGeneralFilter(int factoryId)
{
    try {
        return new GeneralFilter(factoryId);
    } catch (const std::exception& e) {
        logMessage(QStringLiteral("createGeneralFilter: %1").arg(QString::fromLocal8Bit(e.what())));
    }
    return nullptr;
}

void destroyGeneralFilter(IGeneralFilter* filter)
{
    if (auto* general = dynamic_cast<GeneralFilter*>(filter))
        delete general;
}
