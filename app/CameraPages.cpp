/*
 * Chooses the number of slots and the page from the channels the key index has met. BeforeOpen
 * comes first, then Opened, then Follow during play; Follow does nothing until Opened has run, and
 * it only ever raises the camera count.
 */
#include "app/CameraPages.h"

#include <chrono>
#include <thread>

#include "playback/DisplayWindow.h"
#include "playback/KeyIndex.h"

namespace quillo {

namespace {
// A second of 16 cameras at 25 pictures each: enough to have met every camera of a recording.
constexpr size_t kStartFrames = 400;
}  // namespace

int CamerasInMask(uint16_t mask) {
    int cameras = 1;
    for (int c = 0; c < 16; ++c) {
        // The highest set bit decides: mask 0x0005 gives 3, so the unseen camera 2 keeps its slot.
        if (mask & (1u << c)) cameras = c + 1;
    }
    return cameras;
}

int PageSlotsFor(int cameras) {
    if (cameras <= 1) return 1;
    if (cameras <= 4) return 4;
    if (cameras <= 9) return 9;
    return 16;
}

uint16_t ChannelsSeen(const KeyIndex& index) {
    const size_t n = index.Count();
    // The newest entry's mask stands for the whole index, so no scan is needed.
    return n == 0 ? 0 : index.At(n - 1).shownBefore;
}

void CameraPages::BeforeOpen(DisplayWindow& display) {
    open_ = false;
    userChose_ = false;
    cameras_ = 0;
    display.SetSlotCount(DisplayWindow::kMaxSlots);
}

void CameraPages::Opened(DisplayWindow& display, const KeyIndex& index, int waitMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    // This blocks the caller until the index is complete, holds 400 entries or the time is up;
    // cameras met later are left to Follow.
    while (!index.ReachedEnd() && index.Count() < kStartFrames && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    open_ = true;
    Fit(display, CamerasInMask(ChannelsSeen(index)), true);
}

void CameraPages::Follow(DisplayWindow& display, const KeyIndex& index) {
    if (!open_) return;
    const int cameras = CamerasInMask(ChannelsSeen(index));
    if (cameras > cameras_) Fit(display, cameras, !userChose_);
}

void CameraPages::Fit(DisplayWindow& display, int cameras, bool movePage) {
    cameras_ = cameras;
    const int slots = PageSlotsFor(cameras);
    // Read before the slot count changes, so that a layout the user chose can be put back below.
    const int layout = display.GetLayout();
    const int page = display.GetPage();
    display.SetSlotCount(slots);
    if (movePage) {
        display.SetLayout(slots, 0);
    } else if (!display.SetLayout(layout, page)) {
        display.SetLayout(slots, 0);
    }
}

}  // namespace quillo
