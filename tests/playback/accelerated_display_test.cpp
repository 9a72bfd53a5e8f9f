// The display's accelerated path against a device that records what it is asked to do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "common/testutil.h"
#include "codec/ColourConversion.h"
#include "platform/UserMessages.h"
#include "playback/DisplayWindow.h"

namespace quillo {
namespace {

// The picture is planar 4:2:0: width x height luma bytes set to y, then half as many chroma bytes
// at the neutral 128. For 640 x 224 that is 143360 luma and 71680 chroma bytes, 215040 in all.
std::vector<uint8_t> GreyPicture(int width, int height, uint8_t y) {
    std::vector<uint8_t> p(size_t(width) * height * 3 / 2, 128);
    std::fill(p.begin(), p.begin() + size_t(width) * height, y);
    return p;
}

// A test sets the answers before the display asks for them and reads the records afterwards.
// Nothing here is locked, so a test that uses a second thread joins it before looking at the
// records.
class FakeDevice final : public AcceleratedDevice {
public:
    // With the defaults every step of the set-up succeeds, so a test changes just the one answer
    // it is about.
    bool exists = true;
    bool window = true;
    bool primaryFails = false;
    bool surfacesFail = false;
    // 32 bits with red at 0xFF0000 is the combination that PixelFormatCode turns into kPixelRgb32,
    // the format the expected pictures below are converted to.
    SurfacePixelFormat format{true, false, 32, 0xFF0000};
    HardwareTestResult test = HardwareTestResult::kPassed;
    // With kMapped, each slot's memory is handed to mapTo when the surfaces are made; a release
    // fills it with kReleased, as memory that is no longer the display's to write.
    PictureUpload upload = PictureUpload::kConverted;
    // Not owned. While it is null, CreateSurfaces maps nothing and memory stays empty.
    DisplayWindow* mapTo = nullptr;
    static constexpr uint8_t kReleased = 0xEE;
    // One buffer per slot. The display gets raw pointers into them, so they have to stay allocated
    // for as long as it may write there.
    std::vector<std::vector<uint8_t>> memory;

    int tests = 0;
    int primaries = 0;
    int releases = 0;
    std::vector<int> surfaceArgs;  // of the last CreateSurfaces
    // The calling thread of each CreatePrimary, HardwareTest, CreateSurfaces and ReleaseSurfaces,
    // in call order, so the size also serves as a call count. Exists, WindowExists and Upload are
    // not recorded; an unchanged size says nothing about those.
    std::vector<std::thread::id> threads;

    bool Exists() const override { return exists; }
    bool WindowExists() const override { return window; }
    // The format is filled in even when the answer is failure, so a caller has to go by the return
    // value and not by f.
    bool CreatePrimary(SurfacePixelFormat& f) override {
        threads.push_back(std::this_thread::get_id());
        ++primaries;
        f = format;
        return !primaryFails;
    }
    HardwareTestResult HardwareTest() override {
        threads.push_back(std::this_thread::get_id());
        ++tests;
        return test;
    }
    // The arguments are kept in their order: video surface, back surface, OSD surface, each as
    // width and height, then the pixel format code. Tests pick the back surface out as elements 2
    // and 3.
    bool CreateSurfaces(int vw, int vh, int bw, int bh, int ow, int oh, int code) override {
        threads.push_back(std::this_thread::get_id());
        surfaceArgs = {vw, vh, bw, bh, ow, oh, code};
        if (mapTo) {
            // Fresh zeroed buffers replace those filled with kReleased, so a picture found here
            // after surfaces are re-made must have been converted again.
            memory.assign(DisplayWindow::kMaxSlots, std::vector<uint8_t>(DisplayWindow::kSlotSurfaceBytes, 0));
            for (int j = 0; j < DisplayWindow::kMaxSlots; ++j) mapTo->SetSlotSurfaceMemoryLocked(j, memory[j].data());
        }
        return !surfacesFail;
    }
    // The buffers are filled but stay allocated, so a late write shows up as a byte other than
    // 0xEE instead of touching freed memory. The display is not told to drop its pointers here; it
    // has to do that itself.
    void ReleaseSurfaces() override {
        threads.push_back(std::this_thread::get_id());
        ++releases;
        for (auto& m : memory) std::fill(m.begin(), m.end(), kReleased);
    }
    PictureUpload Upload() const override { return upload; }
};

// Caption and text are joined into one string, so a single comparison with kFailure checks both,
// and an empty list proves that no message was shown.
class CaptionMessages final : public UserMessages {
public:
    using UserMessages::Show;
    void Show(const std::string& text, const std::string& caption) override {
        shown.push_back(caption + "|" + text);
    }
    std::vector<std::string> shown;
};

class AcceleratedTest : public ::testing::Test {
protected:
    // The device is attached last, when slots and layout stand. That alone does not start the
    // accelerated path; each test does so with EnableAccelerated.
    void SetUp() override {
        display.SetStatusReport(test::ReportTo(messages));
        ASSERT_TRUE(display.Create(Rect{0, 0, 640, 448}));
        display.SetSlotCount(4);
        display.SetLayout(4, 0);
        display.SetAcceleratedDevice(&device);
    }
    // Detaching while all members are still alive lets the display finish with the device before
    // destruction begins.
    void TearDown() override {
        display.SetAcceleratedDevice(nullptr);
    }
    const std::string kFailure = std::string("Display error|") + DisplayWindow::kHardwareTestFailedText;

    // Members are destroyed in reverse order, so the display goes first, while the device and the
    // messages it refers to still exist.
    CaptionMessages messages;
    FakeDevice device;
    DisplayWindow display;
};

// Depth alone does not settle the code: at 16 bits, red at 0xF800 gives kPixelRgb565, at 0x001F
// kPixelBgr565, and at 0x7C00 nothing. Code 0 means the accelerated path cannot use the format.
TEST(PixelFormatCode, FromTheSurfaceFormat) {
    struct Case {
        SurfacePixelFormat format;
        int code;
    };
    const Case cases[] = {
        {{true, false, 15, 0x7C00}, kPixelRgb555},
        {{true, false, 16, 0xF800}, kPixelRgb565},
        {{true, false, 16, 0x001F}, kPixelBgr565},
        {{true, false, 24, 0xFF0000}, kPixelRgb24},
        {{true, false, 32, 0xFF0000}, kPixelRgb32},
        {{true, false, 16, 0x7C00}, 0},   // a 16-bit mask that is neither 5-6-5 order
        {{true, false, 32, 0x0000FF}, 0},  // red in the low byte
        {{true, false, 30, 0x3FF00000}, 0},
        {{true, true, 8, 0}, 0},          // palette display
        {{false, false, 32, 0xFF0000}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.code, PixelFormatCode(c.format)) << c.format.bitsPerPixel << " bits, red " << c.format.redMask;
    }
}

TEST_F(AcceleratedTest, EnablingSetsUpSurfacesInTheScreenFormatAndTestsOnce) {
    display.EnableAccelerated(true);
    EXPECT_TRUE(display.IsAcceleratedActive());
    EXPECT_TRUE(display.GetAccelerated());
    EXPECT_TRUE(display.HardwareTested());
    // Video surface 640 x 272, back surface the client area, OSD one less than the video surface.
    EXPECT_EQ((std::vector<int>{640, 272, 640, 448, 639, 271, kPixelRgb32}), device.surfaceArgs);
    // A picture goes into its slot's surface in that format, not into the painter's image.
    const auto picture = GreyPicture(640, 224, 200);
    // At 640 x 224 the picture is smaller than the 640 x 272 video surface; the slot has to
    // remember the picture's own size, which the checks below read back.
    ASSERT_TRUE(display.ShowPicture(1, SystemTime{}, picture.data(), 640, 224));
    {
        auto lock = display.Lock();
        EXPECT_EQ(640, display.SlotSurfaceWidth(1));
        EXPECT_EQ(224, display.SlotSurfaceHeight(1));
        // Width 0 shows that the painter's conversion was skipped altogether, not merely done in
        // addition.
        EXPECT_EQ(0, display.SlotImageWidth(1));
        std::vector<uint8_t> expected(size_t(640) * 224 * 4);
        ASSERT_TRUE(ConvertArrival(picture.data(), 640, 224, expected.data(), kPixelRgb32, false));
        EXPECT_EQ(0, std::memcmp(expected.data(), display.SlotSurface(1), expected.size()));
        bool erase = false;
        // The work mask has one bit per slot, so bit 1 stands for the slot just shown.
        EXPECT_NE(0u, display.TakeAcceleratedWorkLocked(erase) & (1u << 1));
    }
    // Layout changes and resizes make the surfaces again, without a second test.
    display.SetLayout(1, 0);
    // The back surface follows the client area, so this must reach the device as new third and
    // fourth arguments.
    display.SetClientSize(800, 600);
    EXPECT_EQ(800, device.surfaceArgs[2]);
    EXPECT_EQ(600, device.surfaceArgs[3]);
    display.EnableAccelerated(true);
    EXPECT_EQ(1, device.tests);
    EXPECT_TRUE(messages.shown.empty());
}

// The cases fail at successive stages: format, screen surface, hardware test, off-screen surfaces.
// Only the two test results bring a message. HardwareTested is true once a test has run to a
// result, so a mismatch counts, and so does a later surface failure, but kNoTargets does not.
TEST_F(AcceleratedTest, FailuresLeaveThePainterPath) {
    struct Case {
        const char* name;
        void (*setUp)(FakeDevice&);
        bool message;
        bool tested;
    };
    const Case cases[] = {
        {"palette display", [](FakeDevice& d) { d.format = {true, true, 8, 0}; }, false, false},
        {"16 bits of no known order", [](FakeDevice& d) { d.format = {true, false, 16, 0x7C00}; }, false, false},
        {"screen surface fails", [](FakeDevice& d) { d.primaryFails = true; }, false, false},
        {"copy differs", [](FakeDevice& d) { d.test = HardwareTestResult::kMismatch; }, true, true},
        {"no test surfaces", [](FakeDevice& d) { d.test = HardwareTestResult::kNoTargets; }, true, false},
        {"off-screen surfaces fail", [](FakeDevice& d) { d.surfacesFail = true; }, false, true},
    };
    const auto picture = GreyPicture(640, 272, 90);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own device and window, because a finished test is remembered by the
        // window and would change the next case. Device and messages are declared before the
        // window so that they outlive it.
        FakeDevice dev;
        c.setUp(dev);
        CaptionMessages shown;
        DisplayWindow d;
        d.SetStatusReport(test::ReportTo(shown));
        d.Create(Rect{0, 0, 640, 448});
        d.SetAcceleratedDevice(&dev);
        d.EnableAccelerated(true);
        // From here on nothing is added to shown, so the comparison below covers just what
        // EnableAccelerated reported.
        d.SetStatusReport(nullptr);
        EXPECT_FALSE(d.IsAcceleratedActive());
        EXPECT_FALSE(d.WantsAccelerated());
        EXPECT_TRUE(d.GetAccelerated());  // the request stays; the window just draws without it
        EXPECT_EQ(c.tested, d.HardwareTested());
        EXPECT_EQ(c.message ? std::vector<std::string>{kFailure} : std::vector<std::string>{}, shown.shown);
        // The painter path has the picture.
        ASSERT_TRUE(d.ShowPicture(0, SystemTime{}, picture.data(), 640, 272));
        auto lock = d.Lock();
        EXPECT_EQ(640, d.SlotImageWidth(0));
        lock.unlock();
        d.SetAcceleratedDevice(nullptr);
    }
}

// The test count goes 1, 2, 2 over the three requests: kNoTargets leaves the test open, the
// mismatch closes it, and the third request does not run it.
TEST_F(AcceleratedTest, FailedTestIsNotRepeatedButUntestedOneIs) {
    device.test = HardwareTestResult::kNoTargets;
    display.EnableAccelerated(true);
    EXPECT_FALSE(display.IsAcceleratedActive());
    // The test never ran: asking again tries again.
    device.test = HardwareTestResult::kMismatch;
    display.EnableAccelerated(true);
    EXPECT_EQ(2, device.tests);
    EXPECT_FALSE(display.IsAcceleratedActive());
    EXPECT_EQ((std::vector<std::string>{kFailure, kFailure}), messages.shown);
    // Once run, the test is not repeated in this run: a new request takes the path.
    display.EnableAccelerated(true);
    // The device would still answer kMismatch, so becoming active here proves that it was not
    // asked again.
    EXPECT_EQ(2, device.tests);
    EXPECT_TRUE(display.IsAcceleratedActive());
}

TEST_F(AcceleratedTest, WaitsForTheWindowThenSetsUpWhenServiced) {
    device.window = false;
    display.EnableAccelerated(true);
    EXPECT_FALSE(display.IsAcceleratedActive());
    EXPECT_TRUE(display.WantsAccelerated());
    // Without a window the request is only kept; not even the screen surface is tried.
    EXPECT_EQ(0, device.primaries);
    device.window = true;
    display.ServiceAccelerated();
    EXPECT_TRUE(display.IsAcceleratedActive());
    // With nothing to do, servicing calls nothing.
    const int primaries = device.primaries;
    display.ServiceAccelerated();
    EXPECT_EQ(primaries, device.primaries);
    // No device object at all: nothing is wanted.
    display.EnableAccelerated(false);
    // The path was switched off just before, so the next call is a new request and not a repeat of
    // one already fulfilled.
    device.exists = false;
    display.EnableAccelerated(true);
    EXPECT_FALSE(display.WantsAccelerated());
    EXPECT_FALSE(display.IsAcceleratedActive());
}

// Losing the surfaces only marks the path as down. Pictures go to the painter's images until
// ServiceAccelerated, called on the device's thread, rebuilds the surfaces from the stored
// pictures.
TEST_F(AcceleratedTest, LostSurfacesAreMadeAgainOnTheDeviceThreadWithoutAGap) {
    display.EnableAccelerated(true);
    ASSERT_TRUE(display.IsAcceleratedActive());
    std::vector<int> repaints;
    display.SetRepaintCallback([&](int slot) { repaints.push_back(slot); });
    display.AcceleratedLost();
    EXPECT_FALSE(display.IsAcceleratedActive());
    // Taken after the loss, so that calls made by the loss itself are not blamed on the player
    // thread.
    const size_t callsBefore = device.threads.size();
    // The player thread's pictures meanwhile go the painter's way; the device is not touched there.
    const auto picture = GreyPicture(640, 272, 150);
    std::thread player([&] {
        for (int i = 0; i < 4; ++i) display.ShowPicture(i, SystemTime{}, picture.data(), 640, 272);
    });
    player.join();
    EXPECT_EQ(callsBefore, device.threads.size());
    {
        auto lock = display.Lock();
        for (int j = 0; j < 4; ++j) EXPECT_EQ(640, display.SlotImageWidth(j)) << j;
    }
    // Slot -1 asks for the whole window, which is what gets the device thread to draw, and so to
    // service the loss.
    EXPECT_NE(repaints.end(), std::find(repaints.begin(), repaints.end(), -1));
    // The next drawing on this thread makes the surfaces again and converts what is shown.
    display.ServiceAccelerated();
    EXPECT_TRUE(display.IsAcceleratedActive());
    for (const std::thread::id& id : device.threads) EXPECT_EQ(std::this_thread::get_id(), id);
    auto lock = display.Lock();
    for (int j = 0; j < 4; ++j) EXPECT_EQ(640, display.SlotSurfaceWidth(j)) << j;
    bool erase = false;
    // All 16 slot bits are set although four slots are in use: new surfaces hold nothing valid, so
    // everything is due and the background has to be erased too.
    EXPECT_EQ(0xFFFFu, display.TakeAcceleratedWorkLocked(erase));
    EXPECT_TRUE(erase);
    lock.unlock();
    // The callback refers to the local repaints, while TearDown calls the display again after the
    // locals are gone. The lock is given back first, since it is held here only for reading slots
    // and for the Locked methods.
    display.SetRepaintCallback(nullptr);
}

// While the path is active a picture reaches only the slot's surface, so the painter's image is
// out of date at the moment of switching off and must be made from the stored picture.
TEST_F(AcceleratedTest, DisablingBringsThePainterImagesUpToDate) {
    display.EnableAccelerated(true);
    ASSERT_TRUE(display.IsAcceleratedActive());
    const auto picture = GreyPicture(320, 272, 180);
    ASSERT_TRUE(display.ShowPicture(2, SystemTime{}, picture.data(), 320, 272));
    display.EnableAccelerated(false);
    EXPECT_FALSE(display.IsAcceleratedActive());
    EXPECT_FALSE(display.GetAccelerated());
    EXPECT_GE(device.releases, 1);
    auto lock = display.Lock();
    ASSERT_EQ(320, display.SlotImageWidth(2));
    std::vector<uint8_t> expected(size_t(320) * 272 * DisplayWindow::kSlotRgbBytesPerPixel);
    // The expected bytes come from ConvertRedraw and not ConvertArrival, because the image is made
    // from a stored picture; the two treat luma differently and would not compare equal.
    ASSERT_TRUE(ConvertRedraw(picture.data(), 320, 272, expected.data(), kPixelRgb32, false));
    EXPECT_EQ(0, std::memcmp(expected.data(), display.SlotRgb(2), expected.size()));
}

// Pictures are converted into the memory the device mapped for their slot; once the device has
// released it nothing is written there, and re-made surfaces get what is shown converted again.
TEST_F(AcceleratedTest, MappedMemoryTakesThePicturesUntilTheDeviceReleasesIt) {
    device.upload = PictureUpload::kMapped;
    device.mapTo = &display;
    display.EnableAccelerated(true);
    ASSERT_TRUE(display.IsAcceleratedActive());
    const auto picture = GreyPicture(640, 224, 200);
    std::vector<uint8_t> expected(size_t(640) * 224 * 4);
    ASSERT_TRUE(ConvertArrival(picture.data(), 640, 224, expected.data(), kPixelRgb32, false));
    // Shown from a second thread, as a player would, to prove that the mapped memory is written
    // without the device's thread taking part.
    std::thread player([&] { EXPECT_TRUE(display.ShowPicture(1, SystemTime{}, picture.data(), 640, 224)); });
    player.join();
    {
        auto lock = display.Lock();
        EXPECT_TRUE(display.SlotSurfaceMapped(1));
        // The same address means the picture was converted straight into the device's memory, with
        // no copy in between.
        EXPECT_EQ(device.memory[1].data(), display.SlotSurface(1));
        EXPECT_EQ(0, std::memcmp(expected.data(), device.memory[1].data(), expected.size()));
        // The device takes a slot's memory back: the next picture goes to the display's own.
        display.SetSlotSurfaceMemoryLocked(2, nullptr);
    }
    // With slot 2 unmapped the path is still active, so the picture takes the same arrival
    // conversion as before but lands in a buffer of the display's own.
    ASSERT_TRUE(display.ShowPicture(2, SystemTime{}, picture.data(), 640, 224));
    {
        auto lock = display.Lock();
        EXPECT_FALSE(display.SlotSurfaceMapped(2));
        EXPECT_EQ(0, std::memcmp(expected.data(), display.SlotSurface(2), expected.size()));
    }

    display.AcceleratedLost();
    EXPECT_FALSE(display.IsAcceleratedActive());
    // A different grey, so that the old picture left in place could not pass for the new one at
    // the end.
    const auto other = GreyPicture(640, 224, 90);
    ASSERT_TRUE(display.ShowPicture(1, SystemTime{}, other.data(), 640, 224));
    {
        auto lock = display.Lock();
        EXPECT_FALSE(display.SlotSurfaceMapped(1));
        // The whole buffer is checked, not just the picture's part: one byte other than 0xEE would
        // be a write after the release.
        EXPECT_TRUE(std::all_of(device.memory[1].begin(), device.memory[1].end(),
                                [](uint8_t b) { return b == FakeDevice::kReleased; }));
    }

    display.ServiceAccelerated();
    ASSERT_TRUE(display.IsAcceleratedActive());
    // The expected buffer is used again, now with the redraw conversion, since the new surface is
    // filled from the stored picture and not from an arriving one.
    ASSERT_TRUE(ConvertRedraw(other.data(), 640, 224, expected.data(), kPixelRgb32, false));
    auto lock = display.Lock();
    EXPECT_TRUE(display.SlotSurfaceMapped(1));
    EXPECT_EQ(0, std::memcmp(expected.data(), device.memory[1].data(), expected.size()));
}

}  // namespace
}  // namespace quillo
