#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QActionGroup>
#include <QCompleter>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QUuid>

#include "FrameworkLib/models/DisplayParamsSource.h"
#include "FrameworkLib/presets/SettingsManager.h"
#include "PresetTestFakes.h"

TEST(PresetMenus, CategoriesSortedWithoutRecentPresets)
{
    PresetWorld w;
    w.writePreset(w.userFolder(), "b1.f1s", "b", "zeta");
    w.writePreset(w.userFolder(), "b2.f1s", "b", "Alpha");
    w.writePreset(w.factoryFolder(), "A.f1s", "A", "one");
    w.writePreset(w.userFolder(), "c.f1s", "c", "two");
    w.writePreset(w.userFolder(), "Recently Used/r.f1s", "c", "recent");
    w.writePreset(w.userFolder(), "Recently Used/s.f1s", "OnlyRecent", "recent");
    SettingsManager m;
    QMenu menu;
    QActionGroup group(nullptr);
    m.buildPresetMenu(&menu, &group);
    QStringList titles;
    for (QAction* a : menu.actions())
        titles << a->menu()->title();
    EXPECT_EQ(titles, (QStringList{"A", "b", "c"}));
    const QList<QAction*> b = menu.actions().at(1)->menu()->actions();
    ASSERT_EQ(b.size(), 2);
    EXPECT_EQ(b.at(0)->text(), "Alpha");
    EXPECT_EQ(b.at(0)->data().toString(), "</b2.f1s");
    EXPECT_EQ(menu.actions().at(2)->menu()->actions().size(), 1);
    EXPECT_EQ(group.actions().size(), 4);
    // The browser's previews take the item model's display parameters once it is handed over.
    struct Source : DisplayParamsSource
    {
        DisplayParams displayParamsFor(const QUuid& id) const override
        {
            asked.append(id);
            return DisplayParams();
        }
        mutable QList<QUuid> asked;
    } source;
    const QUuid id = QUuid::createUuid();
    m.displayParamsFor(id);
    m.setItemsSource(&source);
    m.displayParamsFor(id);
    EXPECT_EQ(source.asked, QList<QUuid>{id});
}

TEST(PresetMenus, CompleterMatchesAnywhereAndClearsAfterChoice)
{
    PresetWorld w;
    w.writePreset(w.userFolder(), "a.f1s", "Film", "Warm Sunset");
    w.writePreset(w.factoryFolder(), "b.f1s", "Looks", "Cold");
    SettingsManager m;
    QLineEdit edit;
    m.attachPresetCompleter(&edit);
    QCompleter* completer = edit.completer();
    ASSERT_TRUE(completer);
    EXPECT_EQ(completer->popup()->objectName(), "keywordAutocompletePopup");
    completer->setCompletionPrefix("sunset");
    ASSERT_EQ(completer->completionCount(), 1);
    EXPECT_EQ(completer->currentCompletion(), "User > Film > Warm Sunset");

    QString seen;
    QObject::connect(completer, QOverload<const QString&>::of(&QCompleter::activated),
                     [&](const QString&) { seen = edit.text(); });
    edit.setText("User > Film > Warm Sunset");
    emit completer->activated(QStringLiteral("User > Film > Warm Sunset"));
    EXPECT_EQ(seen, "User > Film > Warm Sunset");
    for (int i = 0; i < 50 && !edit.text().isEmpty(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(edit.text().isEmpty());
}
