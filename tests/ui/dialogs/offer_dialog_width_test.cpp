// The incoming offers dialog opens wide enough for every column of its list, a scroll bar
// included, however narrow the size the screen suggests.

#include <gtest/gtest.h>

#include <QPointer>
#include <QScrollBar>

#include "dialog_fixture.h"
#include "ui/dialogs/match_offer_dialog.h"
#include "ui/dialogs/offer_table.h"

namespace jorvo::test {
namespace {

TEST(OfferDialogWidthTest, EveryColumnShowsBesideTheScrollBar) {
    testing::TempDir dir;
    FakeMatchHost host{dir.path()};
    VirtualTime time;
    QWidget main;
    MatchOfferDialogOptions options;
    options.scheduler = time.scheduler.scheduler();
    options.clock = [&time] { return time.clock(); };
    QPointer<MatchOfferDialog> dialog = new MatchOfferDialog(
        &main, &host, server_offer("p0"), std::nullopt, true, std::move(options));
    for (int i = 1; i < 30; ++i) dialog->add_cloud_offer(server_offer("p" + std::to_string(i)));
    QCoreApplication::processEvents();

    const OfferTable* table = dialog->table;
    ASSERT_EQ(table->rowCount(), 30);
    ASSERT_TRUE(table->verticalScrollBar()->isVisible()) << "thirty rows need the scroll bar";
    const int last = table->columnCount() - 1;
    EXPECT_LE(table->columnViewportPosition(last) + table->columnWidth(last),
              table->viewport()->width())
        << "the last column is cut off in a dialog " << dialog->width() << " pixels wide";
}

}  // namespace
}  // namespace jorvo::test
