// Hyperlink static and the owner-drawn icon list.
#include <gtest/gtest.h>


#include "QtTestSupport.h"
#include "controls/HyperlinkStatic.h"
#include "controls/IconListBox.h"
#include "controls/Resources.h"
#include "platform/UserMessages.h"

namespace quillo {
namespace {

// Routes messages to a recorder for the length of one test. recorded is declared before previous,
// so it is built by the time SetMessages takes its address, and the destructor body puts the old
// sink back before recorded goes away.
struct MessageCapture {
    MessageCapture() : previous(SetMessages(&recorded)) {}
    ~MessageCapture() { SetMessages(previous); }
    RecordingMessages recorded;
    UserMessages* previous;
};

TEST(HyperlinkStatic, FailedOpenShowsTheTextForTheCode) {
    test::EnsureApp();
    MessageCapture capture;
    HyperlinkStatic link("https://quillo.example/");
    EXPECT_EQ(link.Address(), "https://quillo.example/");
    EXPECT_EQ(link.toolTip(), "https://quillo.example/");
    QString opened;
    link.SetOpener([&](const QString& address) {
        opened = address;
        // Stands for a failed open: the click must leave the link unvisited and report one message
        // made from this code.
        return 26;
    });
    test::Press(&link, {2, 2});
    test::Release(&link, {2, 2});
    EXPECT_EQ(opened, "https://quillo.example/");
    EXPECT_FALSE(link.IsVisited());
    const auto texts = capture.recorded.Texts();
    // Fatal, because texts[0] below would read past the end if no message had been recorded.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "Unable to open hyperlink:\n\nA sharing violation occurred. ");
    // A code without a text of its own is quoted by number, while 0 has a failure text like other
    // codes and does not mean success.
    EXPECT_EQ(HyperlinkStatic::ErrorText(99), "Unknown Error (99) occurred.");
    EXPECT_EQ(HyperlinkStatic::ErrorText(0), "The operating system is out\nof memory or resources.");
}

TEST(HyperlinkStatic, ColoursFollowHoverAndVisit) {
    test::EnsureApp();
    MessageCapture capture;
    HyperlinkStatic link("https://quillo.example/");
    EXPECT_EQ(link.CurrentColour(), QColor(0, 0, 238));
    test::Move(&link, {2, 2}, false);
    EXPECT_TRUE(link.IsHovering());
    EXPECT_EQ(link.CurrentColour(), QColor(255, 0, 0));
    test::Spy opened(&link, &HyperlinkStatic::Opened);
    link.SetOpener([](const QString&) { return HyperlinkStatic::kOpenSucceeded; });
    test::Press(&link, {2, 2});
    test::Release(&link, {2, 2});
    EXPECT_EQ(opened.count(), 1);
    // The pointer has not left the link, yet a successful open ends the hover state. Otherwise the
    // colour check below would still see the hover red.
    EXPECT_FALSE(link.IsHovering());
    EXPECT_TRUE(link.IsVisited());
    EXPECT_EQ(link.CurrentColour(), QColor(85, 26, 139));
    EXPECT_TRUE(capture.recorded.Texts().empty());
}

TEST(HyperlinkStatic, AdjustsItsSizeKeepingTheAlignedEdge) {
    test::EnsureApp();
    HyperlinkStatic link;
    link.SetAlignment(Qt::AlignRight | Qt::AlignTop);
    link.setGeometry(0, 0, 300, 20);
    link.SetText("x");
    // QRect::right() is left + width - 1, so the original right edge is 0 + 300 - 1 = 299. With
    // right alignment the shrinking width has to move the left edge instead.
    EXPECT_EQ(link.geometry().right(), 299);
    EXPECT_LT(link.width(), 300);
}

TEST(SplitMarkup, Cases) {
    // The text splits into the lead, the part between the dollars, the part between the markers,
    // and the rest after the closing marker. The blank between "$" and "@" ends up in none of
    // them.
    MarkupParts p = SplitMarkup("p$q$ @r@\ns");
    EXPECT_TRUE(p.hasDollar);
    EXPECT_EQ(p.lead, "p");
    EXPECT_EQ(p.dollar, "q");
    EXPECT_EQ(p.marker, QChar('@'));
    EXPECT_EQ(p.coloured, "r");
    EXPECT_EQ(p.colour, QColor(18, 160, 249));
    EXPECT_EQ(p.rest, "\ns");

    // The event list's own form; the first marker kind in the order @ # & * wins.
    p = SplitMarkup("НОМЕР:$007$   *ОШИБКА*\nВРЕМЯ: 2026-12-18 10:00:00");
    EXPECT_EQ(p.lead, "НОМЕР:");
    EXPECT_EQ(p.dollar, "007");
    EXPECT_EQ(p.coloured, "ОШИБКА");
    EXPECT_EQ(p.colour, QColor(241, 18, 0));
    EXPECT_EQ(p.rest, "\nВРЕМЯ: 2026-12-18 10:00:00");
    // "#" ranks before "&", so the inner "&b&" is not split off and stays in the coloured text as
    // ordinary characters.
    p = SplitMarkup("$1$ #a&b&#");
    EXPECT_EQ(p.marker, QChar('#'));
    EXPECT_EQ(p.coloured, "a&b&");
    EXPECT_EQ(p.colour, QColor(133, 194, 0));

    // Without "$" everything is plain text; without a marker the rest follows the last "$".
    p = SplitMarkup("plain @text@\nline");
    EXPECT_FALSE(p.hasDollar);
    EXPECT_TRUE(p.marker.isNull());
    EXPECT_EQ(p.rest, "plain @text@\nline");
    p = SplitMarkup("a$b$\nc");
    EXPECT_TRUE(p.marker.isNull());
    EXPECT_EQ(p.rest, "\nc");
}

TEST(IconListBox, ItemHeights) {
    // The results fit the larger of text height + 4 and icon height + 8: here 14 + 4 = 18 loses to
    // 32 + 8 = 40, while below 50 + 4 = 54 wins.
    EXPECT_EQ(IconListBox::ItemHeightFor(14, 32, true), 40);
    EXPECT_EQ(IconListBox::ItemHeightFor(14, 0, false), 18);
    EXPECT_EQ(IconListBox::ItemHeightFor(50, 32, true), 54);
    test::EnsureApp();
    IconListBox list;
    list.resize(400, 300);
    list.SetImageList({QPixmap::fromImage(LoadBitmap(res::kEventStart))});
    EXPECT_EQ(list.IconSize(), QSize(32, 32));
    const int one = list.AddItem("one line", 0);
    EXPECT_EQ(list.MeasureItem(one), 40);  // a line of this font is far below 32 pixels
    const int many = list.AddItem("1\n2\n3\n4\n5", 0);
    EXPECT_GT(list.MeasureItem(many), 40);
    // Dropping the images must also affect items already added: item one was added with image
    // index 0 but is now measured without an icon.
    list.SetImageList({});
    EXPECT_EQ(list.IconSize(), QSize(0, 0));
    EXPECT_LT(list.MeasureItem(one), 40);
}

TEST(IconListBox, DrawsTheMarkupColoursAndSkipsDoubleClicksOnDisabledItems) {
    test::EnsureApp();
    IconListBox list;
    list.resize(400, 200);
    list.SetImageList({QPixmap::fromImage(LoadBitmap(res::kEventStop))});
    QFont f = list.font();
    f.setPixelSize(16);
    f.setBold(true);
    list.setFont(f);
    ASSERT_EQ(list.AddItem("N:$001$ @BLUEBLUE@\nsecond", 0), 0);
    ASSERT_EQ(list.AddItem("N:$002$ #GREEN#\nsecond", 0), 1);
    list.show();
    test::Drain();
    const QImage shot = list.viewport()->grab().toImage();
    // Text is anti-aliased and the current item may be tinted: count pixels near each colour.
    auto near = [&](int top, int bottom, QColor want) {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 40; x < shot.width(); ++x) {
                const QColor c(shot.pixel(x, y));
                // Each channel may be off by at most 29. The blue and the green looked for below
                // differ by 115 in red and 249 in blue, so no pixel can count for both.
                n += std::abs(c.red() - want.red()) < 30 && std::abs(c.green() - want.green()) < 30 &&
                     std::abs(c.blue() - want.blue()) < 30;
            }
        return n;
    };
    // Both items hold two lines in the same font with the same icon, so one height serves for
    // both: item 0 covers rows 0 to h - 1 and item 1 starts at row h.
    const int h = list.MeasureItem(0);
    EXPECT_GT(near(0, h, QColor(18, 160, 249)), 10);
    EXPECT_EQ(near(0, h, QColor(133, 194, 0)), 0);
    EXPECT_GT(near(h, 2 * h, QColor(133, 194, 0)), 10);
    EXPECT_EQ(near(h, 2 * h, QColor(18, 160, 249)), 0);

    test::Spy chosen(&list, &IconListBox::ItemChosen);
    list.SetItemDisabled(1, true);
    const QRect second = list.visualRect(list.model()->index(1, 0));
    const QRect first = list.visualRect(list.model()->index(0, 0));
    QMouseEvent dbl2(QEvent::MouseButtonDblClick, QPointF(second.center()), QPointF(second.center()), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    // The event goes to the viewport, since that is the widget that receives the mouse in a Qt
    // item view and whose coordinates visualRect uses.
    QCoreApplication::sendEvent(list.viewport(), &dbl2);
    EXPECT_EQ(chosen.count(), 0);
    QMouseEvent dbl1(QEvent::MouseButtonDblClick, QPointF(first.center()), QPointF(first.center()), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list.viewport(), &dbl1);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toInt(), 0);
    list.ResetContent();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.Record(0), nullptr);
}

}  // namespace
}  // namespace quillo
