#include "FrameworkLib/collections/Analytics.h"

Analytics* Analytics::instance()
{
    static Analytics analytics;
    return &analytics;
}

void Analytics::trackEvent(const QString& category, const QString& action)
{
    emit eventTracked(category, action);
}
