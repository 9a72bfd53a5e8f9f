/*
 * Drives a DisplayWindow with no accelerated device attached and checks how it divides its client
 * area among slots, pages through layouts, stores and converts pictures, and places the OSD text
 * and logo. The fixture opens a 640 x 448 window with four slots and collects each repaint request
 * as a slot number, with -1 for the whole window. Tests that need another slot count or a bare
 * window build their own. Slot buffers and the OSD and logo boxes are read under display.Lock(),
 * which is given back before a setter is called.
 */
#include <gtest/gtest.h>

#include <vector>

#include "common/testutil.h"
#include "platform/UserMessages.h"
#include "playback/DisplayWindow.h"

namespace quillo {
namespace {

// Luma comes first, then the chroma at 128, which means no colour. A 640 x 272 picture takes
// 174080 + 87040 = 261120 bytes.
std::vector<uint8_t> GreyPicture(int width, int height, uint8_t y) {
    std::vector<uint8_t> p(size_t(width) * height * 3 / 2, 128);
    std::fill(p.begin(), p.begin() + size_t(width) * height, y);
    return p;
}

// The single-digit month, minute and second show up missing zero padding, and the afternoon hour
// tells the 24-hour from the 12-hour form: 17:05 against 05:05 PM.
SystemTime SomeTime() {
    SystemTime t;
    t.year = 2010;
    t.month = 9;
    t.day = 29;
    t.hour = 17;
    t.minute = 5;
    t.second = 9;
    return t;
}

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(display.Create(Rect{0, 0, 640, 448}));
        // Installed before the slot count and layout are set, so the list may already hold
        // requests from the set-up. Tests that check it clear it first.
        display.SetRepaintCallback([this](int slot) { repaints.push_back(slot); });
        ASSERT_TRUE(display.SetSlotCount(4));
        ASSERT_TRUE(display.SetLayout(4, 0));
    }
    DisplayWindow display;
    std::vector<int> repaints;
};

// Right and bottom are exclusive: slot 1 starts at 320, where slot 0 ends.
TEST_F(DisplayTest, FourSlotsTileTheWindow) {
    EXPECT_EQ((Rect{0, 0, 320, 224}), display.GetSlotRect(0));
    EXPECT_EQ((Rect{320, 0, 640, 224}), display.GetSlotRect(1));
    EXPECT_EQ((Rect{0, 224, 320, 448}), display.GetSlotRect(2));
    EXPECT_EQ((Rect{320, 224, 640, 448}), display.GetSlotRect(3));
    for (int j = 0; j < 4; ++j) EXPECT_TRUE(display.IsSlotVisible(j));
    EXPECT_FALSE(display.IsSlotVisible(4));
}

// A slot's page is slot / layout and its cell is slot % layout. Slot 13 in layout 4 is on page 3
// in cell 1, the top right. The rectangle is given for hidden slots as well, so visibility has to
// be asked separately.
TEST(DisplayLayout, GridAndPagesForEveryLayout) {
    struct Case {
        int slots, layout, page, slot;
        Rect rect;
        bool visible;
    };
    const Case cases[] = {
        {16, 16, 0, 15, {480, 336, 640, 448}, true},
        {16, 9, 0, 8, {426, 298, 639, 447}, true},   // 640/3 = 213, 448/3 = 149: cells do not fill the window
        {16, 9, 0, 9, {0, 0, 213, 149}, false},      // slot 9 opens page 1 in the first cell
        {16, 9, 1, 9, {0, 0, 213, 149}, true},
        {16, 4, 3, 13, {320, 0, 640, 224}, true},
        {4, 1, 2, 2, {0, 0, 640, 448}, true},
        {4, 1, 2, 0, {0, 0, 640, 448}, false},
    };
    for (const Case& c : cases) {
        DisplayWindow d;
        d.Create(Rect{0, 0, 640, 448});
        d.SetSlotCount(c.slots);
        ASSERT_TRUE(d.SetLayout(c.layout, c.page));
        EXPECT_EQ(c.rect, d.GetSlotRect(c.slot)) << c.slots << "/" << c.layout << " slot " << c.slot;
        EXPECT_EQ(c.visible, d.IsSlotVisible(c.slot)) << c.slots << "/" << c.layout << " slot " << c.slot;
    }
}

// Page -1 means the next page when the layout stays the same, wrapping after the last slot.
TEST_F(DisplayTest, SingleLayoutCyclesThroughChannelsAndRefusesTooManySlots) {
    std::vector<int> pages;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(display.SetLayout(1, -1));
        pages.push_back(display.GetPage());
    }
    // From layout 4 the first call switches layout (page 0), the next ones step.
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 0}), pages);
    // Nine cells are more than the four slots. A refused call leaves layout and page as they were,
    // which the last two checks confirm.
    EXPECT_FALSE(display.SetLayout(9, 0));
    EXPECT_FALSE(display.SetLayout(-1, 0));
    EXPECT_FALSE(display.SetLayout(0, 0));  // no grid of zero cells
    EXPECT_EQ(1, display.GetLayout());
    EXPECT_EQ(0, display.GetPage());
}

// The refused counts must not disturb the 16 set before them.
TEST_F(DisplayTest, SlotCountBeyondSixteenIsRefused) {
    EXPECT_TRUE(display.SetSlotCount(16));
    EXPECT_FALSE(display.SetSlotCount(17));
    EXPECT_FALSE(display.SetSlotCount(-1));
    EXPECT_EQ(16, display.GetSlotCount());
}

// The point 400, 300 lies in the right column and lower row, hence slot 3. In the single layout
// the page number is the slot number, so page 3 shows that slot.
TEST_F(DisplayTest, ToggleSlotAtTogglesSingleAndMulti) {
    display.ToggleSlotAt(400, 300);  // slot 3
    EXPECT_EQ(1, display.GetLayout());
    EXPECT_EQ(3, display.GetPage());
    display.ToggleSlotAt(10, 10);
    EXPECT_EQ(4, display.GetLayout());
    EXPECT_EQ(0, display.GetPage());
    // Outside every slot (the window is wider than the grid): nothing changes.
    display.SetClientSize(641, 448);
    // At a width of 641 each cell is 641 / 2 = 320 wide, so the grid ends at 639 and x = 640
    // belongs to no slot.
    display.ToggleSlotAt(640, 10);
    EXPECT_EQ(4, display.GetLayout());
}

// The single layout is entered through SetLayout and not by a toggle, so the multi-slot layout and
// page must be remembered there too.
TEST(DisplayToggleSlot, ReturnsToTheLastMultiPage) {
    DisplayWindow d;
    d.Create(Rect{0, 0, 640, 448});
    d.SetSlotCount(16);
    d.SetLayout(4, 2);
    d.SetLayout(1, 5);
    d.ToggleSlotAt(1, 1);
    EXPECT_EQ(4, d.GetLayout());
    EXPECT_EQ(2, d.GetPage());
}

TEST_F(DisplayTest, ShowPictureChecksChannelAndSize) {
    const auto p640 = GreyPicture(640, 272, 200);
    const auto p320 = GreyPicture(320, 224, 200);
    const SystemTime t = SomeTime();
    EXPECT_FALSE(display.ShowPicture(4, t, p640.data(), 640, 272));
    EXPECT_FALSE(display.ShowPicture(-1, t, p640.data(), 640, 272));
    EXPECT_FALSE(display.ShowPicture(100, t, p640.data(), 640, 272));  // no slot to store its size in
    // The buffer holds just 272 lines, so this size has to be refused before any picture byte is
    // read.
    EXPECT_FALSE(display.ShowPicture(0, t, p640.data(), 640, 288));
    EXPECT_FALSE(display.ShowPicture(0, t, p640.data(), 352, 272));
    EXPECT_FALSE(display.ShowPicture(0, t, nullptr, 640, 272));
    // None of the refused calls may leave a picture behind.
    EXPECT_FALSE(display.HasPicture(0));
    repaints.clear();
    EXPECT_TRUE(display.ShowPicture(2, t, p320.data(), 320, 224));
    EXPECT_TRUE(display.HasPicture(2));
    EXPECT_EQ((std::vector<int>{2}), repaints);
    auto lock = display.Lock();
    EXPECT_EQ(320, display.SlotImageWidth(2));
    EXPECT_EQ(224, display.SlotImageHeight(2));
    // Grey stays grey through the conversion: blue, green and red alike.
    const uint8_t* rgb = display.SlotRgb(2);
    EXPECT_EQ(rgb[0], rgb[1]);
    EXPECT_EQ(rgb[1], rgb[2]);
    EXPECT_GT(rgb[0], 150);
}

// A picture is converted in one of two ways. On arrival luma is stretched from studio range, so
// 200 becomes about (200 - 16) * 255 / 219 = 214; Redraw takes the stored 200 as it is.
TEST_F(DisplayTest, RedrawReconvertsStoredPicturesTheRedrawWay) {
    const auto p = GreyPicture(640, 224, 200);
    display.ShowPicture(1, SomeTime(), p.data(), 640, 224);
    // The lock lasts for one read only, so it is free again before the next display call.
    auto rgbValue = [&] {
        auto lock = display.Lock();
        return display.SlotRgb(1)[0];
    };
    const uint8_t arrived = rgbValue();  // studio-range luma: 200 is brighter than 200
    EXPECT_GT(arrived, 205);
    repaints.clear();
    display.Redraw();
    EXPECT_EQ(200, rgbValue());  // luma taken as full range
    EXPECT_EQ((std::vector<int>{-1}), repaints);
    display.ShowPicture(1, SomeTime(), p.data(), 640, 224);
    EXPECT_EQ(arrived, rgbValue());
}

// Layout 1 on page 0 shows slot 0 alone. The picture for slot 1 is still kept, so it is there when
// its page is opened.
TEST_F(DisplayTest, HiddenSlotStoresWithoutRepaint) {
    display.SetLayout(1, 0);
    repaints.clear();
    const auto p = GreyPicture(640, 224, 90);
    EXPECT_TRUE(display.ShowPicture(1, SomeTime(), p.data(), 640, 224));
    EXPECT_TRUE(display.HasPicture(1));
    EXPECT_TRUE(repaints.empty());
}

TEST_F(DisplayTest, ClearKeepsTheTimeForTheOsd) {
    display.SetOsdOn(true);
    const auto p = GreyPicture(640, 224, 90);
    display.ShowPicture(0, SomeTime(), p.data(), 640, 224);
    display.ClearAndRedraw();
    EXPECT_FALSE(display.HasPicture(0));
    EXPECT_EQ("CH1 2010/09/29 17:05:09", display.OsdText(0));
}

// The label is the slot number plus one and keeps its trailing space when no time follows, either
// because none has arrived or because it is switched off.
TEST_F(DisplayTest, OsdTextRules) {
    EXPECT_EQ("", display.OsdText(0));  // OSD off
    display.SetOsdOn(true);
    EXPECT_EQ("CH1 ", display.OsdText(0));  // no time yet (year 0)
    const auto p = GreyPicture(640, 224, 90);
    display.ShowPicture(3, SomeTime(), p.data(), 640, 224);
    EXPECT_EQ("CH4 2010/09/29 17:05:09", display.OsdText(3));
    display.SetTimeFormat("%d %b %y %I:%M %p");
    EXPECT_EQ("CH4 29 Sep 10 05:05 PM", display.OsdText(3));
    display.SetShowTime(false);
    EXPECT_EQ("CH4 ", display.OsdText(3));
}

TEST_F(DisplayTest, OsdBoxIsAtMost639Wide) {
    display.SetClientSize(1400, 600);
    display.SetLayout(1, 0);
    auto lock = display.Lock();
    EXPECT_EQ((Rect{0, 0, 639, 20}), display.OsdBox(0));
    int x = 0, y = 0;
    display.OsdOrigin(0, x, y);
    EXPECT_EQ(4, x);
    EXPECT_EQ(2, y);
    lock.unlock();
    display.SetLayout(4, 0);
    lock.lock();
    // Slot 3 starts at 700, 300 and is 700 wide, so the limit still applies: 700 + 639 = 1339.
    EXPECT_EQ((Rect{700, 300, 1339, 320}), display.OsdBox(3));
}

TEST_F(DisplayTest, ColourZeroBecomesNearBlack) {
    display.SetTextColor(0);
    display.SetOutlineColor(0);
    EXPECT_EQ(MakeColour(5, 5, 5), display.GetTextColor());
    EXPECT_EQ(MakeColour(5, 5, 5), display.GetOutlineColor());
    display.SetTextColor(MakeColour(1, 2, 3));
    EXPECT_EQ(MakeColour(1, 2, 3), display.GetTextColor());
}

// In a 320 x 224 slot the logo's offsets are (320 - 152) / 2 = 84 and (224 - 33) / 2 = 95, rounded
// down. At 400 wide it starts at the slot's left edge and runs past the right one, while its
// height is still centred.
TEST_F(DisplayTest, LogoCentredWhenSmallerElseAtTheEdge) {
    display.SetLogoSize(152, 33);
    auto lock = display.Lock();
    EXPECT_EQ((Rect{320 + 84, 224 + 95, 320 + 84 + 152, 224 + 95 + 33}), display.LogoRect(3));
    lock.unlock();
    display.SetLogoSize(400, 33);
    lock.lock();
    EXPECT_EQ((Rect{320, 224 + 95, 720, 224 + 128}), display.LogoRect(3));
}

// Luma 0 with chroma 128 is black. Chroma starts at 640 * 272 because an empty slot is laid out as
// a picture of that size.
TEST(DisplayCreate, SlotsStartBlackWithOneSlotAndOsdOff) {
    DisplayWindow d;
    RecordingMessages messages;
    d.SetStatusReport(test::ReportTo(messages));
    ASSERT_TRUE(d.Create(Rect{0, 0, 100, 100}));
    EXPECT_TRUE(messages.Texts().empty());
    EXPECT_EQ(1, d.GetSlotCount());
    EXPECT_FALSE(d.GetOsdOn());
    auto lock = d.Lock();
    const uint8_t* yuv = d.SlotPicture(0);
    EXPECT_EQ(0, yuv[0]);
    EXPECT_EQ(128, yuv[640 * 272]);
}

}  // namespace
}  // namespace quillo
