// Bitmap slider: position to pixel, dragging, jumps, keys and the posted notifications.
#include <gtest/gtest.h>

#include <QPainter>

#include "QtTestSupport.h"
#include "controls/BitmapSlider.h"
#include "controls/Resources.h"

namespace quillo {
namespace {

using test::Drain;
using test::Move;
using test::Press;
using test::Release;

// RGB32 has no alpha channel, so a pixel of these images can only turn see-through by way of the
// colour key.
QImage Solid(int w, int h, QColor c) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(c);
    return image;
}

// Range 0-100, width 200, thumb 10 wide, no margins.
struct SliderFixture : ::testing::Test {
    // The list names only slider, yet app is initialised first, because members follow their
    // declaration order. Swapping the two fields would construct a QWidget before a QApplication
    // exists, which Qt aborts on.
    SliderFixture() : slider(1658) {
        // Each of the four images has its own colour, so one pixel of a screenshot tells which
        // image was drawn there. The false leaves colour keying off.
        slider.SetChannelImages(Solid(200, 12, Qt::darkGray), Solid(200, 12, Qt::cyan), false);
        slider.SetThumbImages(Solid(10, 12, Qt::white), Solid(10, 12, Qt::yellow), false);
        slider.SetRange(0, 100);
    }
    QApplication* app = test::EnsureApp();  // before the widget
    BitmapSlider slider;
};

TEST_F(SliderFixture, PositionToPixel) {
    EXPECT_EQ(slider.size(), QSize(200, 12));
    // The result is the thumb's centre: left margin + half the thumb + position x travel / range.
    // The travel is 200 - 10 = 190, so position 50 gives 5 + 95 = 100.
    EXPECT_EQ(slider.PositionToPixel(0), 5);
    EXPECT_EQ(slider.PositionToPixel(50), 100);
    EXPECT_EQ(slider.PositionToPixel(100), 195);
    // Side margins of 4 cut the travel to 182 and move the ends to 4 + 5 = 9 and 200 - 4 - 5 =
    // 191.
    slider.SetMargins(4, 1, 4, 0);
    EXPECT_EQ(slider.PositionToPixel(0), 9);
    EXPECT_EQ(slider.PositionToPixel(100), 191);
}

TEST_F(SliderFixture, EmptyRangeMapsToTheLeftMarginPlusHalfAThumb) {
    slider.SetMargins(3, 0, 0, 0);
    // A range of length zero leaves nothing to divide by, so the mapping needs a fixed answer: 3 +
    // 10 / 2 = 8. SetPos(40) is clamped to the only position left, 0.
    slider.SetRange(0, 0);
    slider.SetPos(40);
    EXPECT_EQ(slider.GetPos(), 0);
    EXPECT_EQ(slider.PositionToPixel(slider.GetPos()), 8);
    // Dragging an empty range stays at the minimum.
    Press(&slider, {150, 5});
    Release(&slider, {150, 5});
    EXPECT_EQ(slider.GetPos(), 0);
}

TEST_F(SliderFixture, DragToXGivesPositionAndOneNotificationEach) {
    test::Spy changing(&slider, &BitmapSlider::PositionChanging);
    test::Spy changed(&slider, &BitmapSlider::PositionChanged);
    Press(&slider, {100, 5});  // far from the thumb at 5: it jumps under the pointer
    EXPECT_EQ(slider.GetPos(), 50);
    EXPECT_EQ(changing.count(), 0) << "notifications are posted, not sent";
    Drain();
    ASSERT_EQ(changing.count(), 1);
    EXPECT_EQ(changing.at(0).at(0).toInt(), 1658);
    EXPECT_EQ(changing.at(0).at(1).toInt(), 50);
    Move(&slider, {100, 6});  // same pixel: nothing new
    Release(&slider, {100, 6});
    Drain();
    // Still one after press, move and release: a mouse event that leaves the position at 50 posts
    // no further PositionChanging. PositionChanged is counted only here, so the test fixes one per
    // gesture, not which event posts it.
    EXPECT_EQ(changing.count(), 1);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 1658);
    EXPECT_EQ(changed.at(0).at(1).toInt(), 50);
    EXPECT_FALSE(slider.IsDragging());
}

TEST_F(SliderFixture, FarClickJumpsNearClickHoldsTheGrabOffset) {
    // Puts the thumb's centre at 100, so the press at 150 lands well outside the thumb and makes
    // it jump.
    slider.SetPos(50);
    Press(&slider, {150, 5});
    EXPECT_EQ(slider.GetPos(), 76);  // 100 x 145 / 190 = 76.3
    Release(&slider, {150, 5});
    // Grabbed 3 pixels right of the centre (px(76) = 149): moving to 103 puts the centre at 100.
    slider.SetPos(76);
    // The thumb covers about 144 to 153, so this press hits it: the position stays 76 and the
    // offset 152 - 149 = 3 is kept for the drag.
    Press(&slider, {152, 5});
    EXPECT_EQ(slider.GetPos(), 76);
    // With the offset, 103 - 3 = 100 gives 95 x 100 / 190 = 50. Without it, 98 x 100 / 190 = 51.6
    // would miss the expected value.
    Move(&slider, {103, 5});
    EXPECT_EQ(slider.GetPos(), 50);
    // Far beyond the ends: limited to the track.
    Move(&slider, {-500, 5});
    EXPECT_EQ(slider.GetPos(), 0);
    Move(&slider, {900, 5});
    EXPECT_EQ(slider.GetPos(), 100);
    Release(&slider, {900, 5});
}

TEST_F(SliderFixture, KeysMoveClampAndPostTheChangedNotification) {
    test::Spy changed(&slider, &BitmapSlider::PositionChanged);
    // The rows show a page step of 20 and an arrow step of 1, both clamped: 95 + 20 stops at 100
    // and 10 - 20 stops at 0. The last row starts at the maximum, so a key that cannot move the
    // thumb must still post its notification.
    const struct {
        int start, key, expect;
    } cases[] = {
        {95, Qt::Key_PageDown, 100}, {10, Qt::Key_PageUp, 0}, {30, Qt::Key_PageDown, 50},
        {30, Qt::Key_End, 100},      {30, Qt::Key_Home, 0},   {30, Qt::Key_Left, 29},
        {30, Qt::Key_Up, 29},        {30, Qt::Key_Right, 31}, {100, Qt::Key_Down, 100},
    };
    for (const auto& c : cases) {
        slider.SetPos(c.start);
        // This runs before Drain, so a PositionChanged queued by SetPos would still be pending and
        // could spoil the count of one below. Setting the position from code is therefore expected
        // to stay silent.
        changed.clear();
        test::Key(&slider, c.key);
        Drain();
        EXPECT_EQ(slider.GetPos(), c.expect) << c.key;
        ASSERT_EQ(changed.count(), 1) << c.key;
        EXPECT_EQ(changed.at(0).at(1).toInt(), c.expect);
    }
    changed.clear();
    test::Key(&slider, Qt::Key_A);
    Drain();
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(SliderFixture, SetPosClampsAndSetRangeDoesNot) {
    slider.SetPos(80);
    slider.SetRange(0, 50);
    // Narrowing the range leaves the old position outside it until the next SetPos, which clamps
    // 80 to 50. Code that shrinks a range has to set the position again.
    EXPECT_EQ(slider.GetPos(), 80);
    slider.SetPos(80);
    EXPECT_EQ(slider.GetPos(), 50);
    slider.SetPos(-5);
    EXPECT_EQ(slider.GetPos(), 0);
}

TEST_F(SliderFixture, PaintsActiveTrackLeftOfTheThumbAndNoThumbWhenDisabled) {
    slider.SetPos(50);
    QImage shot = slider.grab().toImage();
    // With the centre at 100 the thumb covers 95 to 104, so 40 and 160 sample the bare track on
    // either side of it.
    EXPECT_EQ(QColor(shot.pixel(40, 6)), QColor(Qt::cyan));
    EXPECT_EQ(QColor(shot.pixel(160, 6)), QColor(Qt::darkGray));
    EXPECT_EQ(QColor(shot.pixel(100, 6)), QColor(Qt::white));
    // While dragging the active thumb shows.
    Press(&slider, {100, 5});
    shot = slider.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(100, 6)), QColor(Qt::yellow));
    Release(&slider, {100, 5});
    // Delivers the notifications of the drag before the spy below exists; left in the queue, they
    // would be counted against the disabled slider.
    Drain();
    slider.setEnabled(false);
    shot = slider.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(100, 6)), QColor(Qt::darkGray));
    EXPECT_EQ(QColor(shot.pixel(40, 6)), QColor(Qt::darkGray));  // whole plain track
    test::Spy changed(&slider, &BitmapSlider::PositionChanged);
    Press(&slider, {150, 5});
    test::Key(&slider, Qt::Key_End);
    Release(&slider, {150, 5});
    Drain();
    EXPECT_EQ(slider.GetPos(), 50);
    EXPECT_EQ(changed.count(), 0);
}

TEST(BitmapSlider, MagentaIsTransparentAndRemeasuredTracksStretch) {
    // This test does not use the fixture, so it has to create the application itself before the
    // first widget.
    test::EnsureApp();
    QWidget parent;
    parent.setAutoFillBackground(true);
    QPalette pal = parent.palette();
    // A window colour found in none of the bitmaps proves that the corner pixel shows the parent.
    // That is also why the parent is grabbed here and not the slider.
    pal.setColor(QPalette::Window, QColor(10, 20, 30));
    parent.setPalette(pal);
    parent.resize(400, 40);
    BitmapSlider volume(1638, &parent);
    ASSERT_TRUE(volume.SetChannelBitmaps(res::kVolumeTrack, res::kVolumeTrackActive, true, kMagenta));
    ASSERT_TRUE(volume.SetThumbBitmaps(res::kVolumeThumb, res::kVolumeThumbActive, true, kMagenta));
    EXPECT_EQ(volume.size(), LoadBitmap(res::kVolumeTrack).size());
    volume.SetPos(100);  // thumb out of the way of the corner
    QImage shot = parent.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(0, 0)), QColor(10, 20, 30)) << "magenta corner must show the window";

    BitmapSlider position(1658, &parent);
    position.move(0, 20);
    ASSERT_TRUE(position.SetChannelImages(Solid(8, 12, Qt::darkGray), Solid(8, 12, Qt::cyan), false));
    // An empty active image is accepted, so a slider can do with a single thumb picture.
    ASSERT_TRUE(position.SetThumbImages(Solid(10, 12, Qt::white), QImage(), false));
    // Both tracks are only 8 pixels wide, so the colours found at 20 and 280 can only come from
    // stretching them to the resized width. The thumb keeps its 10 pixels: 5 + 500 x 290 / 1000 =
    // 150.
    position.SetRemeasureWidth(true);
    position.resize(300, 12);
    position.SetRange(0, 1000);
    position.SetPos(500);
    EXPECT_EQ(position.PositionToPixel(500), 150);
    shot = position.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(20, 6)), QColor(Qt::cyan));
    EXPECT_EQ(QColor(shot.pixel(280, 6)), QColor(Qt::darkGray));
    // The colour may be taken from a pixel of the bitmap instead.
    QImage keyed = Solid(10, 12, Qt::green);
    // Pixel (0, 0) supplies the key colour through the last two arguments below, and (5, 5)
    // repeats it inside the thumb, where a hole can be seen.
    keyed.setPixel(0, 0, qRgb(1, 2, 3));
    keyed.setPixel(5, 5, qRgb(1, 2, 3));
    ASSERT_TRUE(position.SetThumbImages(keyed, QImage(), true, kColourFromPixel, 0, 0));
    shot = position.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(150, 6)), QColor(Qt::green));
    EXPECT_EQ(QColor(shot.pixel(150, 5)), QColor(Qt::darkGray));  // the keyed pixel (5, 5) of the thumb at 145
    // An id without a bitmap makes the call fail, while 0 is accepted as no image.
    EXPECT_FALSE(position.SetChannelBitmaps(9999, 0, false));
    EXPECT_TRUE(position.SetChannelBitmaps(0, 0, false));
}

}  // namespace
}  // namespace quillo
