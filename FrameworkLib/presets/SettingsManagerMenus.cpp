// Preset menus, the completer of preset names and the browser's display parameters.
#include "FrameworkLib/presets/SettingsManager.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QActionGroup>
#include <QCompleter>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QUuid>

#include "FrameworkLib/models/DisplayParamsSource.h"
#include "FrameworkLib/virtualpaths/SortedListItemModel.h"

void SettingsManager::attachPresetCompleter(QLineEdit* edit)
{
    if (!edit)
        return;
    auto* completer = new QCompleter(listModel_, edit);
    completer->setModelSorting(QCompleter::CaseInsensitivelySortedModel);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    completer->popup()->setObjectName(QStringLiteral("keywordAutocompletePopup"));
    edit->setCompleter(completer);
    // Emptied on the next turn of the event loop, so the receivers of activated() still
    // see the chosen text.
    QPointer<QLineEdit> guarded(edit);
    connect(completer, QOverload<const QString&>::of(&QCompleter::activated), edit, [guarded] {
        QTimer::singleShot(0, guarded.data(), [guarded] {
            if (guarded)
                guarded->setText(QString());
        });
    });
}

void SettingsManager::buildPresetMenu(QMenu* menu, QActionGroup* group) const
{
    if (!menu)
        return;
    QMap<QString, QList<QPair<QString, QString>>> byCategory;
    for (auto it = entries_.cbegin(); it != entries_.cend(); ++it) {
        if (!it.value()->recent)
            byCategory[it.value()->category].append(qMakePair(it.value()->name, it.key()));
    }
    QStringList categories = byCategory.keys();
    const auto caseless
        = [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; };
    std::stable_sort(categories.begin(), categories.end(), caseless);
    for (const QString& category : qAsConst(categories)) {
        QMenu* sub = menu->addMenu(category);
        auto presets = byCategory.value(category);
        std::stable_sort(presets.begin(), presets.end(),
                         [&](const QPair<QString, QString>& a, const QPair<QString, QString>& b) {
                             return caseless(a.first, b.first);
                         });
        for (const auto& preset : qAsConst(presets)) {
            QAction* action = group ? new QAction(preset.first, group) : new QAction(preset.first, sub);
            action->setData(preset.second);
            sub->addAction(action);
        }
    }
}

DisplayParams SettingsManager::displayParamsFor(const QUuid& itemId) const
{
    if (itemsSource_)
        return itemsSource_->displayParamsFor(itemId);
    return DisplayParams();
}
