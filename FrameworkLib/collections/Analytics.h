#pragma once

#include <QObject>
#include <QString>

// The usage-reporting wrapper. No usage client is linked yet, so nothing leaves the
// program; each event is still announced for whoever listens in-process.
class Analytics : public QObject
{
    Q_OBJECT
public:
    static Analytics* instance();

    void trackEvent(const QString& category, const QString& action);

signals:
    void eventTracked(const QString& category, const QString& action);
};
