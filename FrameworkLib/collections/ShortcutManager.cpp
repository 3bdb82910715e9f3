#include "FrameworkLib/collections/ShortcutManager.h"

#include <QAction>
#include <QWidget>

ShortcutManager* ShortcutManager::instance()
{
    static ShortcutManager manager;
    return &manager;
}

QAction* ShortcutManager::registerAction(const QString& id, const QString& title, const QKeySequence& key,
                                         QWidget* widget)
{
    QPointer<QAction>& action = actions_[id];
    if (!action) {
        action = new QAction(title, widget ? static_cast<QObject*>(widget) : static_cast<QObject*>(this));
        action->setObjectName(id);
        action->setShortcut(key);
        if (widget)
            widget->addAction(action);
    }
    return action;
}

void ShortcutManager::setCategory(const QString& id, const QStringList& category)
{
    categories_.insert(id, category);
}
