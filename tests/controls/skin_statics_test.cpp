// Skinned dialog, caption static, status panel and text progress bar.
#include <gtest/gtest.h>

#include <QPainter>

#include "QtTestSupport.h"
#include "controls/Resources.h"
#include "controls/SkinnedDialog.h"
#include "controls/Statics.h"

namespace quillo {
namespace {

TEST(SkinPieces, MainWindowSizeWithTheMainSkin) {
    // A corner is half the skin each way: 58 / 2 = 29 and 160 / 2 = 80. The pieces come in a fixed
    // order that the checks rely on: top-left, top-right, bottom-left, bottom-right, then the
    // bottom, top, left and right edges.
    const auto pieces = SkinPieces(QSize(645, 550), QSize(58, 160));
    // Corners copy 29 x 80 pixels.
    EXPECT_EQ(pieces[0].dest, QRect(0, 0, 29, 80));
    // The right and bottom pieces start at size - corner - 1: 645 - 29 - 1 = 615 across and 550 -
    // 80 - 1 = 469 down.
    EXPECT_EQ(pieces[1].dest, QRect(615, 0, 29, 80));
    EXPECT_EQ(pieces[1].source, QRect(29, 0, 29, 80));
    EXPECT_EQ(pieces[2].dest, QRect(0, 469, 29, 80));
    EXPECT_EQ(pieces[3].dest, QRect(615, 469, 29, 80));
    EXPECT_EQ(pieces[3].source, QRect(29, 80, 29, 80));
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(pieces[i].stretch);
    // Top and bottom edges stretch a 5 x 80 strip over 587 pixels.
    EXPECT_EQ(pieces[4].dest, QRect(29, 469, 587, 80));
    EXPECT_EQ(pieces[4].source, QRect(29, 80, 5, 80));
    EXPECT_EQ(pieces[5].dest, QRect(29, 0, 587, 80));
    EXPECT_EQ(pieces[5].source, QRect(29, 0, 5, 80));
    // Left and right edges stretch a 29 x 16 strip over 390 pixels.
    EXPECT_EQ(pieces[6].dest, QRect(0, 80, 29, 390));
    EXPECT_EQ(pieces[6].source, QRect(0, 80, 29, 16));
    EXPECT_EQ(pieces[7].dest, QRect(615, 80, 29, 390));
    EXPECT_EQ(pieces[7].source, QRect(29, 80, 29, 16));
    for (int i = 4; i < 8; ++i)
        EXPECT_TRUE(pieces[i].stretch);
}

// A skin whose four quadrants are plain colours shows where each piece landed.
QImage QuadrantSkin() {
    // The same 58 x 160 size as the main skin, so the piece geometry checked above holds for this
    // one too.
    QImage skin(58, 160, QImage::Format_RGB32);
    QPainter p(&skin);
    p.fillRect(0, 0, 29, 80, QColor(255, 0, 0));
    p.fillRect(29, 0, 29, 80, QColor(0, 255, 0));
    p.fillRect(0, 80, 29, 80, QColor(0, 0, 255));
    p.fillRect(29, 80, 29, 80, QColor(255, 255, 0));
    return skin;
}

TEST(SkinnedDialog, PaintsThePiecesAndClipsTheCorners) {
    test::EnsureApp();
    SkinnedDialog dialog;
    ASSERT_TRUE(dialog.SetBackgroundImage(QuadrantSkin()));
    dialog.SetCornerSize(12, 12);
    dialog.resize(645, 550);
    const QImage shot = dialog.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(10, 10)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(shot.pixel(640, 10)), QColor(0, 255, 0));     // top-right corner
    EXPECT_EQ(QColor(shot.pixel(300, 10)), QColor(0, 255, 0));     // top edge stretched from x 29..33
    EXPECT_EQ(QColor(shot.pixel(10, 300)), QColor(0, 0, 255));     // left edge from row 80..95
    EXPECT_EQ(QColor(shot.pixel(640, 300)), QColor(255, 255, 0));  // right edge
    EXPECT_EQ(QColor(shot.pixel(300, 540)), QColor(255, 255, 0));  // bottom edge
    // Rounded region: the extreme corner is outside, the middle inside.
    EXPECT_FALSE(dialog.mask().contains(QPoint(0, 0)));
    EXPECT_FALSE(dialog.mask().contains(QPoint(644, 549)));
    EXPECT_TRUE(dialog.mask().contains(QPoint(322, 275)));
    // With a corner size of 12 the curve is over by x 6, half of that size, so this pixel of the
    // top row already belongs to the window.
    EXPECT_TRUE(dialog.mask().contains(QPoint(6, 0)));
}

TEST(SkinnedDialog, MissingBitmapLeavesThePlainDialog) {
    test::EnsureApp();
    SkinnedDialog dialog;
    EXPECT_FALSE(dialog.SetBackgroundBitmap(9999));
    // Without a background the corner size must have no effect. An empty mask() is how Qt reports
    // a widget that is not clipped at all.
    dialog.SetCornerSize(12, 12);
    dialog.resize(300, 200);
    EXPECT_FALSE(dialog.HasBackground());
    EXPECT_TRUE(dialog.mask().isEmpty());
    // The earlier failure must not stick: a later valid bitmap is still accepted.
    EXPECT_TRUE(dialog.SetBackgroundBitmap(res::kSkin));
    EXPECT_EQ(dialog.BitmapSize(), QSize(58, 160));
}

TEST(SkinnedDialog, DragByAFreePointMovesTheWindowUnlessSwitchedOff) {
    test::EnsureApp();
    SkinnedDialog dialog;
    dialog.SetBackgroundImage(QuadrantSkin());
    dialog.setGeometry(100, 100, 300, 200);
    dialog.show();
    test::Drain();
    // Read after showing, because the window system may place the dialog elsewhere than at the
    // 100, 100 asked for.
    const QPoint start = dialog.pos();
    // Plays one complete drag from (50, 50) in the dialog, a point that no child control covers.
    // The global positions matter as much as the local ones, since the local ones shift along with
    // a dialog that moves under the pointer.
    auto drag = [&](QPoint by) {
        const QPoint at(50, 50);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(dialog.mapToGlobal(at)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&dialog, &press);
        // A move changes no button, so the event's button is NoButton, while the button state
        // still reports the left one as held.
        QMouseEvent move(QEvent::MouseMove, QPointF(at + by), QPointF(dialog.mapToGlobal(at) + by), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&dialog, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at + by), QPointF(dialog.mapToGlobal(at) + by),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&dialog, &release);
        test::Drain();
    };
    // Where the window system moves windows itself, the press hands the drag over and nothing is
    // left for us to check; the offscreen platform has no such move, so we follow the pointer.
    drag(QPoint(30, 20));
    if (dialog.pos() == start)
        GTEST_SKIP() << "the window system took the drag";
    EXPECT_EQ(dialog.pos(), start + QPoint(30, 20));
    dialog.SetDragByClient(false);
    // Taken anew, because the first drag has already moved the dialog away from start.
    const QPoint before = dialog.pos();
    drag(QPoint(30, 20));
    EXPECT_EQ(dialog.pos(), before);
}

TEST(TransparentStatic, SecondTextReplacesTheFirstOverTheKeptBackground) {
    test::EnsureApp();
    SkinnedDialog dialog;
    dialog.SetBackgroundImage(QuadrantSkin());
    dialog.resize(400, 300);
    TransparentStatic caption(&dialog);
    caption.setGeometry(40, 4, 200, 20);
    QFont f = caption.font();
    f.setPixelSize(16);
    caption.setFont(f);
    caption.SetTextColor(Qt::white);
    dialog.show();
    // A wide text first and a narrow one after it: if the second were painted without restoring
    // the background, strokes of the "W"s would remain to the right of the "i".
    caption.SetText("WWWWWWWWWWWW");
    caption.SetText("i");
    const QImage shot = caption.grab().toImage();
    EXPECT_TRUE(caption.HasBackgroundCopy());
    // The caption lies over the stretched top edge, which comes from the green quadrant.
    int white = 0, green = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 40; x < shot.width(); ++x) {  // right of the short text: only background
            const QColor c(shot.pixel(x, y));
            white += c == QColor(Qt::white);
            green += c == QColor(0, 255, 0);
        }
    EXPECT_EQ(white, 0) << "the first text is still visible";
    // Every pixel in that area has to be plain skin again: (200 - 40) * 20 = 3200 green ones for a
    // grab at normal scale.
    EXPECT_EQ(green, (shot.width() - 40) * shot.height());
}

// ---- StatusPanel ----

TEST(StatusPanel, StateIconRows) {
    // Each row is the top of a 16 pixel band in the strip. States 4 and 5 share the icons of 2 and
    // 3, states 0 and 1 share one, and values outside 0 to 7 fall back to row 0.
    const struct {
        int state, row;
    } cases[] = {{0, 64}, {1, 64}, {2, 16}, {3, 32}, {4, 16}, {5, 32}, {6, 48}, {7, 80}, {8, 0}, {-1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(StatusPanel::StateIconRow(c.state), c.row) << c.state;
}

TEST(StatusPanel, ChannelCellRulesInTheirOrder) {
    test::EnsureApp();
    StatusPanel panel;
    panel.SetConnectionState(3);
    // Connected and without any mask bits, the channel cells and the last indicator all start from
    // row 16.
    EXPECT_EQ(panel.ChannelCellRow(0), 16);
    EXPECT_EQ(panel.LastIndicatorRow(), 16);
    // Bit n of a mask stands for channel n, so 0b0110 marks channels 1 and 2, and 0b1100 marks
    // channels 2 and 3. Channel 2 is in both, which gives it a row of its own, 64.
    panel.SetChannelMask(2, 0b0110);
    panel.SetChannelMask(3, 0b1100);
    panel.SetChannelMask(4, 0b0001);
    // Mask 5 drives the last indicator, which goes from row 16 to 32, and not the channel cells.
    panel.SetChannelMask(5, 1);
    EXPECT_EQ(panel.ChannelCellRow(0), 80);  // mask 4
    EXPECT_EQ(panel.ChannelCellRow(1), 48);  // mask 2 only
    EXPECT_EQ(panel.ChannelCellRow(2), 64);  // masks 2 and 3
    EXPECT_EQ(panel.ChannelCellRow(3), 32);  // mask 3 only
    EXPECT_EQ(panel.LastIndicatorRow(), 32);
    panel.SetChannelMask(1, 0b1111);  // mask 1 wins over everything
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(panel.ChannelCellRow(n), 0);
    // Mask 1 is cleared first, so the zeros that follow can come only from the connection state;
    // masks 2 to 5 are still set.
    panel.SetChannelMask(1, 0);
    panel.SetConnectionState(2);  // not connected: all dark
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(panel.ChannelCellRow(n), 0);
    EXPECT_EQ(panel.LastIndicatorRow(), 0);
}

// A strip where every pixel encodes its own coordinates, so a grab tells where it came from.
QImage CoordinateStrip() {
    QImage strip(386, 96, QImage::Format_RGB32);
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 386; ++x)
            strip.setPixel(x, y, qRgb(x & 0xFF, (x >> 8) + 1, y + 100));
    return strip;
}

// Reverses CoordinateStrip: red 100, green 2, blue 116 gives 100 + (1 << 8) = 356 and 116 - 100 =
// 16. It works for pixels copied from the strip unscaled and unblended.
QPoint SourceOf(const QImage& shot, int x, int y) {
    const QRgb c = shot.pixel(x, y);
    return QPoint(qRed(c) + ((qGreen(c) - 1) << 8), qBlue(c) - 100);
}

TEST(StatusPanel, PlayerDisplayDrawsTheIconOfTheState) {
    test::EnsureApp();
    StatusPanel panel;
    panel.SetStripImage(CoordinateStrip());
    panel.SetPanelKind(StatusPanel::kPlayerPanel);
    panel.resize(300, 17);
    // State 42 is unknown and must draw the icon from row 0 instead of reading outside the strip.
    for (const auto& [state, row] : {std::pair{7, 80}, std::pair{42, 0}, std::pair{6, 48}}) {
        panel.SetPlayerState(state);
        const QImage shot = panel.grab().toImage();
        EXPECT_EQ(SourceOf(shot, 4, 0), QPoint(0, row)) << state;
        // The icon is 16 x 16 and starts at x 4, so panel pixel (19, 15) is its last one, (15, 15)
        // within the icon.
        EXPECT_EQ(SourceOf(shot, 19, 15), QPoint(15, row + 15)) << state;
        EXPECT_EQ(QColor(shot.pixel(2, 5)), QColor(Qt::black));  // left of the icon: background
    }
}

TEST(StatusPanel, NetworkDisplayConnectedWithoutMasksShowsRow16) {
    test::EnsureApp();
    StatusPanel panel;
    panel.SetStripImage(CoordinateStrip());
    panel.resize(400, 17);
    panel.SetConnectionState(3);
    const QImage shot = panel.grab().toImage();
    EXPECT_EQ(SourceOf(shot, 0, 0), QPoint(16, 48));  // label row of state 3
    // Cells are 24 pixels apart, and each is taken from the strip 16 pixels further right than it
    // is drawn: 112 comes from 128, and the last indicator at 340 from 356.
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(SourceOf(shot, 112 + 24 * n, 0), QPoint(128 + 24 * n, 16)) << n;
    EXPECT_EQ(SourceOf(shot, 340, 0), QPoint(356, 16));
    // State 6 has no label row in the strip: the background shows.
    panel.SetConnectionState(6);
    const QImage idle = panel.grab().toImage();
    EXPECT_EQ(QColor(idle.pixel(5, 5)), QColor(Qt::black));
    // State 6 is not the connected state 3, so the channel cells go dark and come from row 0.
    EXPECT_EQ(SourceOf(idle, 112, 0), QPoint(128, 0));
}

TEST(StatusPanel, ColourMapReplacesExactlyTheThreeColours) {
    test::EnsureApp();
    QImage strip(386, 96, QImage::Format_RGB32);
    strip.fill(StatusPanel::kStripBlack);
    // State 7 draws its icon from row 80 at panel x 4, so strip pixels 4, 5 and 6 of that row
    // appear at panel x 8, 9 and 10.
    strip.setPixel(4, 80, StatusPanel::kStripDarkBlue.rgb());
    strip.setPixel(5, 80, StatusPanel::kStripLightBlue.rgb());
    // Close to black but not equal to it, so it must come through unchanged: colours are replaced
    // on an exact match.
    strip.setPixel(6, 80, qRgb(1, 2, 3));
    StatusPanel panel;
    panel.SetStripImage(strip);
    panel.SetPanelKind(StatusPanel::kPlayerPanel);
    panel.SetPlayerState(7);
    panel.SetColourMap(QColor(10, 20, 30), QColor(40, 50, 60), QColor(70, 80, 90));
    panel.resize(200, 17);
    const QImage shot = panel.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(8, 0)), QColor(10, 20, 30));
    EXPECT_EQ(QColor(shot.pixel(9, 0)), QColor(40, 50, 60));
    EXPECT_EQ(QColor(shot.pixel(10, 0)), QColor(1, 2, 3));
    EXPECT_EQ(QColor(shot.pixel(0, 0)), QColor(70, 80, 90));  // background = third target
}

// ---- TextProgressCtrl ----

struct PaintCounter : QObject {
    int paints = 0;
    // Returning false lets the event go on to the widget, so counting does not keep it from
    // painting.
    bool eventFilter(QObject*, QEvent* e) override {
        paints += e->type() == QEvent::Paint;
        return false;
    }
};

TEST(TextProgressCtrl, PercentTextInTwoColoursOverBarAndBackground) {
    test::EnsureApp();
    TextProgressCtrl bar;
    bar.resize(200, 40);
    QFont f = bar.font();
    f.setPixelSize(30);
    f.setBold(true);
    bar.setFont(f);
    const QColor overBar(255, 255, 0), overBack(0, 160, 0);
    // The first colour is for text over the background and the second for text over the bar.
    bar.SetTextColors(overBack, overBar);
    bar.SetPos(37);
    EXPECT_EQ(bar.DisplayText(), "37%");
    // 37 of 100 over 200 pixels is 74, the column where the loop below switches sides.
    EXPECT_EQ(bar.BarWidth(), 74);
    const QImage shot = bar.grab().toImage();
    int barTextInBar = 0, backTextInBar = 0, barTextOutside = 0, backTextOutside = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 200; ++x) {
            const QColor c(shot.pixel(x, y));
            if (x < 74) {
                barTextInBar += c == overBar;
                backTextInBar += c == overBack;
                // Pixels in neither text colour may be bar fill or smoothed glyph edges, but never
                // the plain background, which would mean the bar ends too early.
                if (c != overBar && c != overBack) {
                    EXPECT_NE(c, bar.BackgroundColor());
                }
            } else {
                barTextOutside += c == overBar;
                backTextOutside += c == overBack;
                if (c != overBar && c != overBack) {
                    EXPECT_NE(c, bar.BarColor());
                }
            }
        }
    // "37%" centred in 200 pixels starts left of x 74 and ends right of it.
    EXPECT_GT(barTextInBar, 0);
    EXPECT_GT(backTextOutside, 0);
    // Exact zeros, because the text must change colour right at the bar's edge, even in the middle
    // of a glyph.
    EXPECT_EQ(backTextInBar, 0);
    EXPECT_EQ(barTextOutside, 0);
    EXPECT_EQ(QColor(shot.pixel(1, 1)), bar.BarColor());
    EXPECT_EQ(QColor(shot.pixel(198, 1)), bar.BackgroundColor());
}

TEST(TextProgressCtrl, RepaintsOnlyWhenTheBarWidthChanges) {
    test::EnsureApp();
    TextProgressCtrl bar;
    bar.resize(50, 10);  // 2 units per pixel with 0..100
    bar.show();
    test::Drain();
    // Installed after the first paints have been handled, so the count starts at zero for the
    // calls below.
    PaintCounter counter;
    bar.installEventFilter(&counter);
    bar.SetPos(10);  // 5 px
    // No events are processed in between, so SetPos has to paint before it returns.
    EXPECT_EQ(counter.paints, 1);
    // SetPos returns the previous position, 10. The new one gives 11 * 50 / 100 = 5.5, cut to 5
    // pixels, so the position changes without a repaint.
    EXPECT_EQ(bar.SetPos(11), 10);  // still 5 px
    EXPECT_EQ(counter.paints, 1);
    bar.SetPos(12);  // 6 px
    EXPECT_EQ(counter.paints, 2);
    bar.resize(60, 10);  // a size change forgets the last width
    test::Drain();
    // The resize may paint by itself, so the next check counts from here instead of from a fixed
    // number.
    const int afterResize = counter.paints;
    // The position is still 12, but the width remembered for comparison is gone, so even an
    // unchanged value paints once.
    bar.SetPos(12);
    EXPECT_EQ(counter.paints, afterResize + 1);
    bar.removeEventFilter(&counter);
}

TEST(TextProgressCtrl, EmptyRangeDrawsNothingAndOwnTextWins) {
    test::EnsureApp();
    TextProgressCtrl bar;
    bar.resize(100, 20);
    bar.SetText("Copying");
    EXPECT_EQ(bar.DisplayText(), "Copying");
    // An empty text gives the display back to the percentage, which the next checks need.
    bar.SetText(QString());
    // Equal limits leave a span of zero, for which no percentage exists: the bar gets width 0 and
    // the text stays empty.
    bar.SetRange(5, 5);
    EXPECT_EQ(bar.BarWidth(), 0);
    EXPECT_EQ(bar.DisplayText(), QString());
    bar.grab();  // must not divide by zero
}

}  // namespace
}  // namespace quillo

namespace quillo {
namespace {

// The player display is 17 pixels high: every line keeps its descenders (Latin and Cyrillic)
// and a long time format or reason stays inside its box, cut with an ellipsis only when even
// the smallest size does not hold it.
TEST(StatusPanel, TextsFitTheirBoxWithDescendersAndLongFormats) {
    test::EnsureApp();
    StatusPanel panel;
    panel.SetPanelKind(StatusPanel::kPlayerPanel);
    const QString veryLong = QStringLiteral("Wednesday ").repeated(40);
    const struct {
        QString text;
        int width;
        bool whole;  // shown without cutting
    } cases[] = {
        {QStringLiteral("PLAY x 1.0"), 92, true},
        {QStringLiteral("gjpqy Qg"), 397, true},
        {QString::fromUtf8("Пауза, ду, руд"), 397, true},
        {QStringLiteral("Wednesday, September 29, 2010, 05:00:39 PM (day 272)"), 397, true},
        {QStringLiteral("not a recording (shorter than one 4096-byte block)"), 397, true},
        {veryLong, 397, false},
    };
    for (const auto& c : cases) {
        const StatusPanel::FittedText fitted = panel.FitText(c.text, c.width, 17);
        const QFontMetrics metrics(fitted.font);
        EXPECT_LE(metrics.ascent() + metrics.descent(), 17) << c.text.toStdString();
        EXPECT_LE(metrics.horizontalAdvance(fitted.text), c.width) << c.text.toStdString();
        EXPECT_GE(fitted.font.pixelSize(), StatusPanel::kMinTextPixels);
        if (c.whole) {
            EXPECT_EQ(fitted.text, c.text);
        } else {
            EXPECT_TRUE(fitted.text.endsWith(QChar(0x2026))) << fitted.text.toStdString();
            EXPECT_TRUE(c.text.startsWith(fitted.text.chopped(1)));
        }
    }
    // A short text is as large as the height lets it be, not shrunk for its width.
    EXPECT_EQ(panel.FitText(QStringLiteral("Ag"), 397, 17).font.pixelSize(),
              panel.FitText(QStringLiteral("Agy"), 397, 17).font.pixelSize());
}

}  // namespace
}  // namespace quillo
