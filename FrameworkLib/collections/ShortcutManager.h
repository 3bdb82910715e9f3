#pragma once

#include <QHash>
#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QStringList>

class QAction;
class QWidget;

// The process-wide registry of keyboard actions, reduced to registration: the preferences
// that let the user change keys are not there yet, so every action keeps its default key.
class ShortcutManager : public QObject
{
    Q_OBJECT
public:
    static ShortcutManager* instance();

    // The action of that id, made on first registration (owned by the widget when one is
    // given, else by the registry).
    QAction* registerAction(const QString& id, const QString& title, const QKeySequence& key, QWidget* widget);
    void setCategory(const QString& id, const QStringList& category);
    QStringList category(const QString& id) const { return categories_.value(id); }

private:
    QHash<QString, QPointer<QAction>> actions_;
    QHash<QString, QStringList> categories_;
};
