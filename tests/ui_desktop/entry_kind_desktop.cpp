// A host that installs no interface and names the desktop one in its settings: the library's
// prompts come as windows on the application it made on the host's thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>

#include "kelrpt.h"
#include "platform/dict/errorclass.h"
#include "platform/ui/ui.h"
#include "tests/ui_desktop/driver.h"

namespace {

TEST(EntryDesktop, KindDesktopShowsTheLibrarysMessagesAsWindowsOnAnApplicationItMade) {
    kel::dict::IniClass settings;
    settings.InitText("[Interface]\nKind=desktop\n");
    kel::ui::setCurrent(nullptr);
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    KELRPT_INIT(nullptr, &settings);
    ASSERT_NE(KELRPT_OUTCOME(nullptr, 0), KELRPT_FAILED);
    ASSERT_NE(qobject_cast<QApplication*>(QCoreApplication::instance()), nullptr);
    QString text;
    kel::test::whenShown("dispatcher.unknown", [&](QWidget* w) {
        text = qobject_cast<QMessageBox*>(w)->text();
        QTest::keyClick(w, Qt::Key_Return);
    });
    KELRPT_DISPATCHER("NOSUCHCODE", "", "");
    EXPECT_EQ(KELRPT_OUTCOME(nullptr, 0), KELRPT_FAILED);
    EXPECT_FALSE(text.isEmpty());
    KELRPT_KILL();
    EXPECT_FALSE(kel::ui::installed());
}

}  // namespace
