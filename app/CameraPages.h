#pragma once
// The camera slots a recording is shown in: as many as its highest camera needs, on pages of 1, 4,
// 9 or 16 slots. A recording's cameras are those its index has seen; a newly opened one is shown
// on the smallest page that holds them all, and a camera that turns up later gets its slot too.
#include <cstdint>

namespace quillo {

class DisplayWindow;
class KeyIndex;

// Cameras 1..(highest set bit + 1) of a mask of channels seen; at least 1.
int CamerasInMask(uint16_t mask);
// The page of slots (1, 4, 9 or 16) that holds cameras, at most 16.
int PageSlotsFor(int cameras);
// The channels the index has seen shown so far.
uint16_t ChannelsSeen(const KeyIndex& index);

class CameraPages {
public:
    // Before a recording opens: every slot takes pictures until its cameras are known.
    void BeforeOpen(DisplayWindow& display);
    // After it opened: waits up to waitMs for the index to read the recording's start (or its end),
    // then gives the display a slot for each camera and the page that shows them all.
    void Opened(DisplayWindow& display, const KeyIndex& index, int waitMs = 300);
    // While it plays: a camera seen for the first time gets a slot. The page grows with it unless
    // the user has chosen a layout since the open.
    void Follow(DisplayWindow& display, const KeyIndex& index);
    // A layout the user chose (keys, buttons, menu, double-click).
    void UserChoseLayout() { userChose_ = true; }
    int Cameras() const { return cameras_; }

private:
    void Fit(DisplayWindow& display, int cameras, bool movePage);

    int cameras_ = 0;
    bool open_ = false;
    bool userChose_ = false;
};

}  // namespace quillo
