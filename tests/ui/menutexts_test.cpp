// Menu items whose update rule names them (the driver menus) show that
// name in the window program.
#include <gtest/gtest.h>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <functional>

#include "sources/driverlist.h"
#include "sources/sourcecommands.h"
#include "uitestsupport.h"

namespace nj::test {
namespace {

// Opens the two driver menus and compares their items with the names in the view's source state.
// The names are filled in when a menu is about to show, so the test emits that signal itself and
// reads the items afterwards. No menu window has to appear for this.
TEST(MenuTexts, TheDriverMenusShowTheDeviceNames) {
    UiProgram program;
    const sources::SourceState& state = program.view->sourceState;
    ASSERT_GE(state.vfwDriverCount, 1);  // the sky simulator is always there
    QMenu* vfw = program.frame->menuAction({"Driver", "VfW devices"})->menu();
    emit vfw->aboutToShow();
    QStringList shown;
    for (QAction* item : vfw->actions()) shown << item->text();
    QStringList expected;
    // There are five fixed places: with two drivers, 0 and 1 show their names while 2 to 4 keep
    // "Connect &2" to "Connect &4".
    for (int n = 0; n <= 4; ++n)
        expected << (n < state.vfwDriverCount
                         ? QString::fromStdString(state.vfwDriverNames[static_cast<std::size_t>(n)])
                         : QStringLiteral("Connect &%1").arg(n));
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(shown.contains(QString::fromLatin1(sources::simulatorDriverName)));

    QMenu* wdm = program.frame->menuAction({"Driver", "WDM devices"})->menu();
    emit wdm->aboutToShow();
    const QList<QAction*> items = wdm->actions();
    ASSERT_EQ(items.size(), 8);
    for (int i = 0; i < 8; ++i) {
        // An empty name marks a place without a device, which the menu shows as "n/a".
        const std::string& name = state.wdmDeviceNames[static_cast<std::size_t>(i)];
        EXPECT_EQ(items[i]->text(),
                  name.empty() ? QStringLiteral("n/a") : QString::fromStdString(name))
            << i;
    }
}

// Context help (Shift+F1, the toolbar button) explains every item and button.
TEST(MenuTexts, EveryMenuItemAndToolbarButtonHasAWhatsThisText) {
    UiProgram program;
    std::vector<QAction*> actions;
    // A std::function, because the lambda has to call itself for submenus; only the items at the
    // ends of the tree are kept.
    std::function<void(QMenu*)> collect = [&](QMenu* menu) {
        for (QAction* action : menu->actions()) {
            if (action->isSeparator()) continue;
            if (action->menu())
                collect(action->menu());
            else
                actions.push_back(action);
        }
    };
    for (QAction* top : program.frame->menuBar()->actions()) collect(top->menu());
    auto* toolbar = program.frame->findChild<QToolBar*>(QStringLiteral("toolbar"));
    for (QAction* action : toolbar->actions())
        if (!action->isSeparator()) actions.push_back(action);
    // Guards the loop below, which would pass without checking anything if few or no actions were
    // collected.
    EXPECT_GT(actions.size(), 100u);
    for (QAction* action : actions)
        EXPECT_GE(action->whatsThis().size(), 15) << action->text().toStdString();
}

}  // namespace
}  // namespace nj::test
