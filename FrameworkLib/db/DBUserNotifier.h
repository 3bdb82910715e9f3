#pragma once

#include <QString>

// Shows the user what the catalogue manager must tell them at start (a catalogue that
// could not be opened, files that were moved aside or copied). The application installs
// one through Service<DBUserNotifier>; without one the texts are only logged. Called on
// the main thread.
class DBUserNotifier
{
public:
    virtual ~DBUserNotifier() = default;
    virtual void tell(const QString& text) = 0;
};
