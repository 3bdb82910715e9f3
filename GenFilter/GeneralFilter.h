#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

#include "GenFilter/filters/Filter.h"

class MediaParams;

// What the host adapters and the start-up ask of the filter facade.
class IGeneralFilter
{
public:
    virtual ~IGeneralFilter() = default;
    virtual QString productFamilyName() const = 0;
    virtual QString eventName() const = 0;
    // The window title of the given parameter set (the current image's).
    virtual QString currentTitle(const MediaParams& current) const = 0;
    // The system content folder when it exists, else empty.
    virtual QString systemDataFolder() const = 0;
    virtual QString userDataFolder() const = 0;
    virtual int queryA() const = 0;
    virtual int queryE() const = 0;
    virtual bool supportsLabColor() const = 0;
    virtual bool queryF() const = 0;
    virtual int queryL() const = 0;
    virtual int queryC() const = 0;
    virtual int queryB() const = 0;
    virtual int currentHostOutputMode(const MediaParams& current) const = 0;

    QString contentFolder() const { return systemDataFolder(); }
};

// The one object through which the program reaches the product filter. Created and
// destroyed on the main thread; its construction declares every edit parameter.
class GeneralFilter : public IGeneralFilter
{
public:
    explicit GeneralFilter(int identifier = 0);
    ~GeneralFilter() override;

    QString productFamilyName() const override;
    QString eventName() const override;
    QString currentTitle(const MediaParams& current) const override;
    QString systemDataFolder() const override;
    QString userDataFolder() const override;
    int queryA() const override;
    int queryE() const override;
    bool supportsLabColor() const override;
    bool queryF() const override;
    int queryL() const override;
    int queryC() const override;
    int queryB() const override;
    int currentHostOutputMode(const MediaParams& current) const override;

    virtual std::shared_ptr<Filter> filter() const { return filter_; }
    std::shared_ptr<Filter> productFilter() const { return filter_; }

    // The current general filter, or null. Published only once construction has
    // succeeded; cleared only by the object it points to.
    static GeneralFilter* current();
    // For the factory-preset import, which puts the saved filter back afterwards.
    static void setCurrent(GeneralFilter* filter);

private:
    std::shared_ptr<Filter> filter_;
    static std::atomic<GeneralFilter*> current_;
};

// Null when the facade could not be made.
IGeneralFilter* createGeneralFilter(int factoryId);
void destroyGeneralFilter(IGeneralFilter* filter);
