// Bitmap button: sizes, the pressed look while tracking, clicks, check boxes and radio groups.
#include <gtest/gtest.h>

#include <QPainter>

#include "QtTestSupport.h"
#include "controls/BitmapButton.h"

namespace quillo {
namespace {

using test::Move;
using test::Press;
using test::Release;

// Each image a plain colour; the mask black except a white left column.
QImage ColourStrip(int imageWidth, int height, bool fiveImages) {
    // Images lie side by side in a fixed order, with the mask as the fifth; red, the first, is the
    // normal look.
    const QColor colours[5] = {Qt::red, Qt::green, Qt::blue, Qt::gray, Qt::black};
    const int n = fiveImages ? 5 : 4;
    QImage strip(imageWidth * n, height, QImage::Format_RGB32);
    QPainter p(&strip);
    for (int i = 0; i < n; ++i)
        p.fillRect(i * imageWidth, 0, imageWidth, height, colours[i]);
    // A single white column is enough to tell masked pixels from drawn ones: x = 0 is masked, x =
    // 1 and beyond is not.
    if (fiveImages)
        p.fillRect(4 * imageWidth, 0, 1, height, Qt::white);
    return strip;
}

TEST(BitmapButton, SizedToOneImage) {
    test::EnsureApp();
    BitmapButton five(1);
    five.SetStrip(ColourStrip(20, 20, true), false, 0, true);
    EXPECT_EQ(five.size(), QSize(20, 20));
    BitmapButton four(2);
    four.move(7, 9);
    // The last argument decides how the width is divided: 100 pixels are 5 images of 20 or 4
    // images of 25. Setting the strip resizes the button but must leave its position alone.
    four.SetStrip(ColourStrip(20, 20, true), false, 0, false);  // same 100 x 20 strip as four images
    EXPECT_EQ(four.size(), QSize(25, 20));
    EXPECT_EQ(four.pos(), QPoint(7, 9));
    EXPECT_FALSE(four.SetBitmap(9999));
}

TEST(BitmapButton, MaskShowsTheBackgroundWhereItIsWhite) {
    test::EnsureApp();
    QWidget parent;
    parent.setAutoFillBackground(true);
    QPalette pal = parent.palette();
    // A colour found nowhere in the strip, so seeing it in the grab proves that the parent shows
    // through.
    pal.setColor(QPalette::Window, QColor(10, 20, 30));
    parent.setPalette(pal);
    parent.resize(50, 50);
    BitmapButton button(1, &parent);
    button.SetStrip(ColourStrip(20, 20, true));
    // The button sits at the parent's origin, so parent and button coordinates agree: x = 0 falls
    // in the white mask column, x = 5 in the black part.
    const QImage shot = parent.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(0, 5)), QColor(10, 20, 30));
    EXPECT_EQ(QColor(shot.pixel(5, 5)), QColor(Qt::red));
}

TEST(BitmapButton, PressedLookFollowsThePointerAndReleasingOutsideSendsNoClick) {
    test::EnsureApp();
    // Both kinds go through the same steps, as the pressed look while tracking must not depend on
    // the kind; only the check state at the end differs.
    for (ButtonKind kind : {ButtonKind::Push, ButtonKind::CheckBox}) {
        BitmapButton button(7, nullptr, kind);
        button.SetStrip(ColourStrip(20, 20, true));
        test::Spy clicks(&button, &BitmapButton::Clicked);
        Press(&button, {5, 5});
        EXPECT_EQ(button.CurrentImage(), BitmapButton::kPressedImage);
        // The button is 20 x 20, so x = 40 is outside. Leaving changes the look but does not end
        // the tracking, which is why coming back to (10, 10) shows it pressed again.
        Move(&button, {40, 5});
        EXPECT_FALSE(button.IsShownPressed());
        EXPECT_EQ(button.CurrentImage(), BitmapButton::kNormalImage);
        Move(&button, {10, 10});
        EXPECT_TRUE(button.IsShownPressed());
        Move(&button, {-3, 10});
        // Released outside: tracking ends without a click or a toggle, for the check box as well.
        Release(&button, {-3, 10});
        EXPECT_EQ(clicks.count(), 0);
        EXPECT_FALSE(button.GetCheck());
        EXPECT_FALSE(button.IsTracking());
        // Released over the button: one click carrying the id; a check box toggles.
        Press(&button, {5, 5});
        Release(&button, {5, 5});
        // The Spy is not cleared between the two rounds, so a count of 1 also confirms that the
        // first round sent nothing.
        ASSERT_EQ(clicks.count(), 1);
        EXPECT_EQ(clicks.at(0).at(0).toInt(), 7);
        EXPECT_EQ(button.GetCheck(), kind == ButtonKind::CheckBox);
    }
}

TEST(BitmapButton, HotTrackingEndsWithLeaveAndWithPress) {
    test::EnsureApp();
    BitmapButton button(1);
    button.SetStrip(ColourStrip(20, 20, true));
    // Moved with no button held, which is what makes the button hot.
    Move(&button, {5, 5}, false);
    EXPECT_TRUE(button.IsHot());
    EXPECT_EQ(button.CurrentImage(), BitmapButton::kHotImage);
    // Sent by hand, since no real pointer exists to leave the widget.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&button, &leave);
    EXPECT_FALSE(button.IsHot());
    // Makes the button hot a second time, so that the next check shows the press itself ending it.
    Move(&button, {5, 5}, false);
    Press(&button, {5, 5});
    EXPECT_FALSE(button.IsHot());
    Release(&button, {5, 5});
    button.setEnabled(false);
    EXPECT_EQ(button.CurrentImage(), BitmapButton::kDisabledImage);
}

TEST(BitmapButton, CheckingARadioUnchecksTheOthersOfItsGroup) {
    test::EnsureApp();
    // Declared before the buttons, so it is destroyed after them. A parent that went first would
    // try to delete children that live on the stack.
    QWidget dialog;
    BitmapButton a(1, &dialog, ButtonKind::Radio), b(2, &dialog, ButtonKind::Radio), c(3, &dialog, ButtonKind::Radio);
    BitmapButton otherGroup(4, &dialog, ButtonKind::Radio);
    otherGroup.SetGroup(1);
    struct Counter : QObject {
        int n = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            // Adds 1 for a group message and 0 for any other event. Returning false lets the event
            // go on to the button, so counting does not stop the unchecking.
            n += e->type() == kGroupUncheckEvent;
            return false;
        }
    } countB, countC, countOther;
    b.installEventFilter(&countB);
    c.installEventFilter(&countC);
    otherGroup.installEventFilter(&countOther);
    b.SetCheck(true);
    c.SetCheck(true);
    otherGroup.SetCheck(true);
    // Delivers whatever the set-up calls posted; the counters are then zeroed, so the counts below
    // come from the click alone.
    test::Drain();
    countB.n = countC.n = countOther.n = 0;
    // Clicking a radio checks it; the others are unchecked by one posted message each.
    Press(&a, {1, 1});
    Release(&a, {1, 1});
    // The clicked radio is checked at once, before any posted event runs; the others are looked at
    // only after draining.
    EXPECT_TRUE(a.GetCheck());
    test::Drain();
    EXPECT_FALSE(b.GetCheck());
    EXPECT_FALSE(c.GetCheck());
    // The dialog is the same but the group number differs, so this radio keeps its check and gets
    // no message.
    EXPECT_TRUE(otherGroup.GetCheck());
    EXPECT_EQ(countB.n, 1);
    EXPECT_EQ(countC.n, 1);
    EXPECT_EQ(countOther.n, 0);
    // Clicking a checked radio keeps it checked.
    Press(&a, {1, 1});
    Release(&a, {1, 1});
    test::Drain();
    EXPECT_TRUE(a.GetCheck());
}

// Setting the check on a push button has no effect, while a check box keeps it.
TEST(BitmapButton, PushButtonsStayUnchecked) {
    test::EnsureApp();
    BitmapButton push(1);
    push.SetCheck(true);
    EXPECT_FALSE(push.GetCheck());
    BitmapButton box(2, nullptr, ButtonKind::CheckBox);
    box.SetCheck(true);
    EXPECT_TRUE(box.GetCheck());
    EXPECT_EQ(box.CurrentImage(), BitmapButton::kPressedImage);  // checked shows the pressed image
}

TEST(BitmapButton, TooltipIgnoresEmptyText) {
    test::EnsureApp();
    BitmapButton button(1);
    button.SetTooltip("Пауза");
    // A null QString counts as empty: the earlier tooltip stays, so this call cannot be used to
    // clear it.
    button.SetTooltip(QString());
    EXPECT_EQ(button.toolTip(), "Пауза");
}

}  // namespace
}  // namespace quillo
