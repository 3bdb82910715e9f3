#pragma once

#include <QString>
#include <QStringList>

#include <memory>

// The filter facade in its least form until the product filter is written: it
// answers the content folder and the product filter's content subfolders.
class Filter
{
public:
    virtual ~Filter() = default;
    virtual QStringList contentSubfolders() const { return QStringList(); }
};

class IGeneralFilter
{
public:
    virtual ~IGeneralFilter() = default;
    // The system content folder when it exists, else empty.
    virtual QString contentFolder() const = 0;
};

class GeneralFilter : public IGeneralFilter
{
public:
    GeneralFilter();
    ~GeneralFilter() override;
    QString contentFolder() const override;
    std::shared_ptr<Filter> productFilter() const { return productFilter_; }

private:
    std::shared_ptr<Filter> productFilter_;
};

// Null when the facade could not be made.
IGeneralFilter* createGeneralFilter(int factoryId);
void destroyGeneralFilter(IGeneralFilter* filter);
