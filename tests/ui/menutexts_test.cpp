// Menu items whose update rule names them (the driver menus) show that
// name in the window program.
#include <gtest/gtest.h>
#include <QMenu>

#include "sources/driverlist.h"
#include "sources/sourcecommands.h"
#include "uitestsupport.h"

namespace nj::test {
namespace {

TEST(MenuTexts, TheDriverMenusShowTheDeviceNames) {
    UiProgram program;
    const sources::SourceState& state = program.view->sourceState;
    ASSERT_GE(state.vfwDriverCount, 1);  // the sky simulator is always there
    QMenu* vfw = program.frame->menuAction({"Driver", "VfW devices"})->menu();
    emit vfw->aboutToShow();
    QStringList shown;
    for (QAction* item : vfw->actions()) shown << item->text();
    QStringList expected;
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
        const std::string& name = state.wdmDeviceNames[static_cast<std::size_t>(i)];
        EXPECT_EQ(items[i]->text(),
                  name.empty() ? QStringLiteral("n/a") : QString::fromStdString(name))
            << i;
    }
}

}  // namespace
}  // namespace nj::test
