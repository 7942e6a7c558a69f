// A tagged list as the desktop draws it: a table of 10,000 rows with its tag column, sorted by a
// header click, located by typing, tagged by a click on the tag column, by the buttons and by the
// context menu.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>

#include <set>

#include "platform/ui/desktop/desktop.h"
#include "platform/ui/tagged_list.h"
#include "platform/ui/wizard_sheet.h"
#include "tests/fixtures/tag_store.h"
#include "tests/ui_desktop/driver.h"

namespace kel::ui {
namespace {

using kel::fixtures::SetStore;

// 10,000 filers: payer code P00001 ... in key order, names in the reverse order.
std::vector<ListRow> manyFilers() {
    std::vector<ListRow> rows;
    for (int i = 1; i <= 10000; ++i) {
        char code[16], name[32];
        std::snprintf(code, sizeof code, "P%05d", i);
        std::snprintf(name, sizeof name, "Name %05d", 10001 - i);
        rows.push_back({i, {code, name}});
    }
    return rows;
}

struct Owner {
    SetStore tags;
    std::int64_t loops = 0;
    std::vector<ListRow> view = manyFilers();
    TaggedList list;
    Owner()
        : list(TaggedListOptions{"test.filers", true, false, 0, {}, [this] { return view; }, false, "Filers"},
               {{"FLR:PCode", "Payer Code", 15}, {"FLR:Name", "Name", 40}}, tags, loops) {
        list.reset();
    }
    // The page as an owner shows it: the list's fields and the Apply that keeps it on the page,
    // until Next or Cancel.
    std::string run(Ui& ui) {
        for (int pages = 0; pages < 50; ++pages) {
            Dialog d;
            d.id = "test.filers";
            d.caption = "Filers";
            d.text = "Select the Filers|" + list.describe();
            d.fields = list.fields();
            d.buttons = 0;
            d.buttonTexts = "&Next|Apply|&Cancel";
            d.defaultButton = 1;
            d.list = &list;
            auto a = ui.dialog(d);
            if (!a) return "Cancel";
            const std::string pressed = WizardSheet::pressed(d, *a);
            list.take(*a, d.id);
            if (pressed != "Apply") return pressed;
        }
        return "too many pages";
    }
};

QTableView* tableOf(QWidget* w) { return w->findChild<QTableView*>("list"); }

TEST(DesktopTaggedList, TenThousandRowsAreSortedLocatedAndTaggedInTheTable) {
    setCurrent(Desktop::create());
    Ui* ui = &current();
    Owner o;
    kel::test::Script s;
    int rowsShown = 0;
    QString firstHeader;
    s.then("test.filers", [&](QWidget* w) {
         QTableView* t = tableOf(w);
         rowsShown = t->model()->rowCount();
         firstHeader = t->model()->headerData(0, Qt::Horizontal).toString();
         // The heading of Name: sorted by name, ascending.
         QHeaderView* h = t->horizontalHeader();
         QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(2) + 5, h->height() / 2));
     })
        .then("test.filers", [&](QWidget* w) {
            EXPECT_EQ(o.list.sortOrder(), "Name");
            EXPECT_EQ(tableOf(w)->model()->index(0, 1).data().toString().toStdString(), "P10000");
            EXPECT_TRUE(tableOf(w)->horizontalHeader()->isSortIndicatorShown());
            // The locator, typed: on the sorted column.
            auto* loc = w->findChild<QLineEdit*>("locator");
            loc->setFocus();
            QTest::keyClicks(loc, "Name 0");
        })
        .then("test.filers", [&](QWidget* w) {
            // The page shown after the typing keeps the locator's text and focus.
            auto* loc = w->findChild<QLineEdit*>("locator");
            EXPECT_EQ(loc->text().toStdString(), "Name 0");
            EXPECT_TRUE(loc->hasFocus());
            loc->clear();
            QTest::keyClicks(loc, "Name 09000");
        })
        .then("test.filers", [&](QWidget* w) {
            EXPECT_EQ(o.list.rows()[o.list.highlight()].cells[1], "Name 09000");
            // A click in the tag column of the row shown highlighted: tagged, the highlight stays.
            QTableView* t = tableOf(w);
            const int row = static_cast<int>(o.list.highlight());
            const QRect r = t->visualRect(t->model()->index(row, 0));
            QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, r.center());
        })
        .then("test.filers", [&](QWidget* w) {
            EXPECT_EQ(o.tags.ids, (std::set<std::int64_t>{1001}));
            QTableView* t = tableOf(w);
            EXPECT_EQ(t->model()->index(static_cast<int>(o.list.highlight()), 0).data().toString(), QString::fromUtf8("\u2714"));
            EXPECT_EQ(o.list.rows()[o.list.highlight()].id, 1001);
            // Next Tag: none below, and the list says so.
            QTest::mouseClick(w->findChild<QPushButton*>("action:Next Tag"), Qt::LeftButton);
        })
        .then("test.filers.nomoretags", [&](QWidget* w) { kel::test::key(w, Qt::Key_Return); })
        .then("test.filers", [&](QWidget* w) {
            // The context menu's Tag All.
            auto* menu = w->findChild<QMenu*>("tagmenu");
            QAction* all = menu->findChild<QAction*>("menu:Tag All");
            ASSERT_NE(all, nullptr);
            all->trigger();
        })
        .then("test.filers", [&](QWidget* w) {
            EXPECT_EQ(o.tags.ids.size(), 10000u);
            QTest::mouseClick(w->findChild<QPushButton*>("action:Untag All"), Qt::LeftButton);
        })
        .then("test.filers", [&](QWidget* w) {
            EXPECT_TRUE(o.tags.ids.empty());
            QTest::mouseClick(kel::test::button(w, "Next"), Qt::LeftButton);
        });
    s.start();
    EXPECT_EQ(o.run(*ui), "Next");
    EXPECT_TRUE(s.done()) << s.stepsRun();
    EXPECT_EQ(rowsShown, 10000);
    EXPECT_EQ(firstHeader.toStdString(), "Tag");
    setCurrent(nullptr);
}

}  // namespace
}  // namespace kel::ui
