#pragma once

#include <QObject>
#include <QStringList>

// Opens written files one after another in a chosen application: each file
// starts the application (an absolute path) with the file as its only
// argument, never through a shell. Deletes itself when the list is used up.
class AppLauncher : public QObject
{
    Q_OBJECT
public:
    explicit AppLauncher(QObject* parent = nullptr);

    // Ignored while a run is under way, for an empty list, or for an
    // application that is not given by an absolute path.
    void launch(const QString& application, const QStringList& files);
    // Pause before each start (1000 ms; tests shorten it).
    void setInterval(int ms) { intervalMs_ = ms; }

public slots:
    void launchNext();

private:
    void startOne(const QString& file);

    QString application_;
    QStringList files_;
    int intervalMs_ = 1000;
};
