/*
 * Holds the picture grid and decides how each slot reaches the screen, without drawing anything
 * itself. ShowPicture copies an incoming picture into its slot, converts it either to an RGB image
 * for the painter or into a surface for the accelerated device, then asks for a repaint through
 * the callback. One mutex guards the state; methods ending in Locked expect it to be held, and
 * public methods take it and call those. Create has to come first, because layout and redraw do
 * nothing before it. When acceleration comes or goes, PathChangedLocked brings the other path's
 * images up to date from the kept YUV pictures.
 */
#include "playback/DisplayWindow.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "codec/ColourConversion.h"

namespace quillo {

static_assert(DisplayWindow::kSlotRgbFormat == kPixelRgb32, "slot images are 32-bit RGB");

namespace {

// Finds the smallest square grid that holds the layout: 4 gives 2, 5 to 9 give 3, 16 gives 4.
// Anything up to 1 gives 1, so callers can divide by the result.
int GridSide(int layout) {
    int side = 1;
    while (side * side < layout) ++side;
    return side;
}

// Bounds what ShowPicture copies into a slot: the largest accepted picture, 640 x 272, takes 640 *
// 272 * 3 / 2 = 261120 bytes.
bool AcceptedSize(int width, int height) {
    return (width == 320 || width == 640) &&
           (height == 112 || height == 136 || height == 224 || height == 272);
}

}  // namespace

// Formats a recorded time with strftime, taking its fields as they are and using no time zone.
// Only the weekday and the day of the year are worked out, from the date.
std::string FormatOsdTime(const SystemTime& time, const std::string& format) {
    std::tm tm{};
    tm.tm_year = int(time.year) - 1900;
    // The month is forced into 1..12 first, so a month of 0 reads as January and strftime never
    // indexes outside its month names.
    tm.tm_mon = std::clamp(int(time.month), 1, 12) - 1;
    tm.tm_mday = time.day;
    tm.tm_hour = time.hour;
    tm.tm_min = time.minute;
    tm.tm_sec = time.second;
    // The recorder's day-of-week field is not kept in the stream (every picture time would read
    // "Sunday"): the day follows from the date, and so does the day of the year.
    {
        std::tm probe = tm;
        // timegm carries excess hours into the next day. Noon keeps an hour such as 24 from moving
        // the weekday; the displayed hour in tm is untouched.
        probe.tm_hour = 12;
        const std::time_t t = timegm(&probe);
        std::tm day{};
        if (t != std::time_t(-1) && gmtime_r(&t, &day)) {
            tm.tm_wday = day.tm_wday;
            tm.tm_yday = day.tm_yday;
        } else {
            // If the date cannot be converted, the recorder's own weekday is used, reduced to the
            // 0..6 that strftime expects.
            tm.tm_wday = time.dayOfWeek % 7;
        }
    }
    tm.tm_isdst = 0;
    char out[256];
    // strftime returns 0 when the text does not fit into 256 bytes with its terminator, so an
    // overlong format gives an empty string instead of undefined buffer content.
    const size_t n = std::strftime(out, sizeof out, format.c_str(), &tm);
    return std::string(out, n);
}

DisplayWindow::DisplayWindow() = default;
DisplayWindow::~DisplayWindow() = default;

// Resets the slot count to 1 and switches the OSD off. May be called again: slots that have
// buffers keep them. An allocation failure is remembered, so no later call tries again and each
// returns false, yet the window counts as created and slots that got their buffers still work.
bool DisplayWindow::Create(const Rect& rect) {
    std::lock_guard<std::mutex> lock(mutex_);
    clientWidth_ = std::max(0, rect.Width());
    clientHeight_ = std::max(0, rect.Height());
    slotCount_ = 1;
    osdOn_ = false;
    for (Slot& slot : slots_) {
        if (slot.yuv || allocationFailed_) continue;
        slot.yuv.reset(new (std::nothrow) uint8_t[kSlotPictureBytes]);
        slot.rgb.reset(new (std::nothrow) uint8_t[kSlotRgbBytes]);
        if (!slot.yuv || !slot.rgb) {
            // A slot has both buffers or neither, so testing slot.yuv alone tells the other
            // methods that slot.rgb is there too.
            slot.yuv.reset();
            slot.rgb.reset();
            allocationFailed_ = true;
            report_(StatusCode::kOutOfMemory, "Yuv Buf Allocation Failed!");
            break;
        }
        // Black in 4:2:0 needs luma 0 but chroma 128, the neutral value; zero chroma would show as
        // green.
        const size_t luma = size_t(kMaxWidth) * kMaxHeight;
        std::memset(slot.yuv.get(), 0, luma);
        std::memset(slot.yuv.get() + luma, 128, kSlotPictureBytes - luma);
    }
    created_ = true;
    RecomputeLayoutLocked();
    return !allocationFailed_;
}

bool DisplayWindow::IsCreated() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return created_;
}

// A zero width or height is stored, but the slot rectangles and surfaces stay as they were until a
// real size arrives, so nothing is built for an empty window.
void DisplayWindow::SetClientSize(int width, int height) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        clientWidth_ = std::max(0, width);
        clientHeight_ = std::max(0, height);
        if (clientWidth_ == 0 || clientHeight_ == 0) return;
        RecomputeLayoutLocked();
        // The back surface follows the window's size.
        InitAcceleratedLocked();
        RedrawLocked();
    }
    ReportAcceleratedFailure();
}

int DisplayWindow::ClientWidth() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return clientWidth_;
}

int DisplayWindow::ClientHeight() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return clientHeight_;
}

// A count of 0 is allowed and hides all slots. Rectangles are recomputed, but no repaint is
// requested here.
bool DisplayWindow::SetSlotCount(int n) {
    std::lock_guard<std::mutex> lock(mutex_);
    // There are 16 slots; a larger count would reach past them.
    if (n < 0 || n > kMaxSlots) return false;
    slotCount_ = n;
    RecomputeLayoutLocked();
    return true;
}

int DisplayWindow::GetSlotCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return slotCount_;
}

bool DisplayWindow::SetLayout(int layout, int page) {
    bool result = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        result = SetLayoutLocked(layout, page);
    }
    // Reported after the lock is gone, since whoever receives it may call back into this object
    // and the mutex is not recursive.
    ReportAcceleratedFailure();
    return result;
}

// A page of 0 or more is taken as given, without a check against the page count. A negative page
// means "go on": a different layout starts at page 0, while the same layout turns to the next page
// and wraps round.
bool DisplayWindow::SetLayoutLocked(int layout, int page) {
    // A layout of 0 slots has no grid to divide the window into.
    if (layout < 1 || layout > slotCount_) return false;
    if (page >= 0) {
        layout_ = layout;
        page_ = page;
    } else if (layout != layout_) {
        layout_ = layout;
        page_ = 0;
    } else {
        // Rounded up so a partly filled last page counts: 16 slots in a layout of 9 give (16 + 8)
        // / 9 = 2 pages, and stepping goes 0, 1, 0.
        const int pages = (slotCount_ + layout_ - 1) / layout_;
        page_ = page_ + 1 >= pages ? 0 : page_ + 1;
    }
    // Remembers the last real grid, so that ToggleSlotAt can return to it from a single picture.
    if (layout_ != 1) {
        lastMultiLayout_ = layout_;
        lastMultiPage_ = page_;
    }
    RecomputeLayoutLocked();
    InitAcceleratedLocked();
    RedrawLocked();
    return true;
}

int DisplayWindow::GetLayout() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return layout_;
}

int DisplayWindow::GetPage() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return page_;
}

int DisplayWindow::GetPageCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return layout_ > 0 ? (slotCount_ + layout_ - 1) / layout_ : 0;
}

// Gives each slot below the slot count its cell and marks the ones on the current page visible.
// Slots on other pages get rectangles as well, so cells of different pages overlap and visible has
// to be checked before a rectangle is used.
void DisplayWindow::RecomputeLayoutLocked() {
    if (!created_ || layout_ < 1) return;
    if (slotCount_ == 0) {
        for (Slot& slot : slots_) slot.visible = false;
        return;
    }
    const int side = GridSide(layout_);
    // Integer division leaves spare pixels at the right and bottom: a width of 1000 on a side of 3
    // gives cells of 333, and the last one ends at 999.
    const int cellWidth = clientWidth_ / side;
    const int cellHeight = clientHeight_ / side;
    for (int j = 0; j < kMaxSlots; ++j) {
        Slot& slot = slots_[j];
        if (j >= slotCount_) {
            slot.visible = false;
            slot.rect = Rect{};
            continue;
        }
        // With a layout of 9, slot 10 has k = 1, hence column 1 and row 0, and belongs to page 10
        // / 9 = 1.
        const int k = j % layout_;
        const int column = k % side;
        const int row = k / side;
        slot.rect = Rect{cellWidth * column, cellHeight * row, cellWidth * (column + 1), cellHeight * (row + 1)};
        slot.visible = j / layout_ == page_;
    }
}

// Returns false, leaving the slot as it was, for a null picture, a channel without a slot, an
// unaccepted size or a slot without buffers. True means the picture was stored, even if its slot
// is not on the current page.
bool DisplayWindow::ShowPicture(int channel, const SystemTime& time, const uint8_t* picture, int width,
                                int height) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The size is stored only once the channel is known to have a slot.
    if (!picture || channel < 0 || channel >= slotCount_ || !AcceptedSize(width, height)) return false;
    Slot& slot = slots_[channel];
    if (!slot.yuv) return false;
    slot.width = width;
    slot.height = height;
    slot.hasPicture = true;
    // Luma plus two quarter-size chroma planes, so one and a half bytes a pixel. The copy lets
    // later redraws convert again without the caller's buffer.
    std::memcpy(slot.yuv.get(), picture, size_t(width) * height * 3 / 2);
    slot.time = time;
    // The flag keeps a stream of pictures from asking for a whole-window repaint each time before
    // the surfaces are made.
    if (accelActive_ && !accelSurfaces_ && !accelInitRequested_) {
        // Surfaces are made on the user-interface thread; until then this picture goes the
        // painter's way, so nothing is missing from the screen meanwhile.
        accelInitRequested_ = true;
        RequestRepaint(-1);
    }
    RecomputeLayoutLocked();
    if (AcceleratedActiveLocked()) {
        // Only the surface is updated here; slot.rgb falls behind until RefreshRgbLocked runs on
        // the way back to the painter. Hidden slots are converted too, but not marked for
        // composing.
        ConvertSurfaceLocked(slot, false);
        if (slot.visible) {
            accelDirty_ |= 1u << channel;
            RequestRepaint(channel);
        }
        return true;
    }
    if (ConvertArrivalWith(*dsp_.convert, slot.yuv.get(), width, height, slot.rgb.get(), kSlotRgbFormat, false)) {
        // The image size changes only after a successful conversion, so it describes what slot.rgb
        // really holds, which can differ from the slot's newest picture size.
        slot.imageWidth = width;
        slot.imageHeight = height;
    }
    if (slot.visible) RequestRepaint(channel);
    return true;
}

void DisplayWindow::Redraw() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        RedrawLocked();
    }
    ReportAcceleratedFailure();
}

// Converts the visible pictures again from their kept YUV data and asks for a full repaint.
// Surfaces that are wanted but missing are tried first, because the outcome decides which kind of
// image has to be converted.
void DisplayWindow::RedrawLocked() {
    if (!created_) return;
    if (accelActive_ && !accelSurfaces_) InitAcceleratedLocked();
    if (AcceleratedActiveLocked()) {
        ConvertSurfacesLocked();
        RequestRepaint(-1);
        return;
    }
    for (int j = 0; j < slotCount_; ++j) {
        Slot& slot = slots_[j];
        if (!slot.visible || !slot.hasPicture || !slot.yuv) continue;
        if (ConvertRedraw(slot.yuv.get(), slot.width, slot.height, slot.rgb.get(), kSlotRgbFormat, false)) {
            slot.imageWidth = slot.width;
            slot.imageHeight = slot.height;
        }
    }
    RequestRepaint(-1);
}

void DisplayWindow::ClearAndRedraw() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The times stay: an empty slot's OSD still shows when its last picture was.
        for (Slot& slot : slots_) slot.hasPicture = false;
        accelEraseBack_ = true;
        RedrawLocked();
    }
    ReportAcceleratedFailure();
}

void DisplayWindow::ClearSource() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Nothing of the recording that was shown may stay on screen, not even the time of its last
    // picture: an empty slot must not pass for a camera of the next recording.
    for (Slot& slot : slots_) {
        slot.hasPicture = false;
        slot.time = SystemTime{};
    }
    RedrawLocked();
}

// Checks against all slots rather than the current count, so a slot beyond the count can be
// cleared too. An already empty slot is left alone, including the time it may still show.
void DisplayWindow::ClearSlot(int channel) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (channel < 0 || channel >= kMaxSlots || !slots_[channel].hasPicture) return;
    slots_[channel].hasPicture = false;
    slots_[channel].time = SystemTime{};
    if (slots_[channel].visible) RequestRepaint(channel);
}

// Switches between a grid and one picture. In a layout of 1 the page number is the slot number, so
// a hit on slot 5 becomes layout 1, page 5. From a single picture any position returns to the
// remembered grid, unless SetLayoutLocked refuses it because the slot count has since dropped
// below it.
void DisplayWindow::ToggleSlotAt(int x, int y) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        RecomputeLayoutLocked();
        if (layout_ == 4 || layout_ == 9 || layout_ == 16) {
            for (int j = 0; j < slotCount_; ++j) {
                if (slots_[j].visible && slots_[j].rect.Contains(x, y)) {
                    SetLayoutLocked(1, j);
                    break;
                }
            }
        } else if (layout_ == 1) {
            SetLayoutLocked(lastMultiLayout_, lastMultiPage_);
        }
    }
    ReportAcceleratedFailure();
}

void DisplayWindow::SetShowTime(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    showTime_ = on;
    RequestRepaint(-1);
}

bool DisplayWindow::GetShowTime() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return showTime_;
}

void DisplayWindow::SetOsdOn(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    osdOn_ = on;
    RequestRepaint(-1);
}

bool DisplayWindow::GetOsdOn() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return osdOn_;
}

void DisplayWindow::SetTimeFormat(const std::string& format) {
    std::lock_guard<std::mutex> lock(mutex_);
    timeFormat_ = format;
    RequestRepaint(-1);
}

std::string DisplayWindow::GetTimeFormat() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return timeFormat_;
}

void DisplayWindow::SetTextColor(Colour colour) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Pure black is replaced by RGB(5, 5, 5), and the getter returns the replacement.
    textColour_ = colour == 0 ? MakeColour(5, 5, 5) : colour;
    RequestRepaint(-1);
}

void DisplayWindow::SetOutlineColor(Colour colour) {
    std::lock_guard<std::mutex> lock(mutex_);
    outlineColour_ = colour == 0 ? MakeColour(5, 5, 5) : colour;
    RequestRepaint(-1);
}

Colour DisplayWindow::GetTextColor() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return textColour_;
}

Colour DisplayWindow::GetOutlineColor() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return outlineColour_;
}

void DisplayWindow::SetOsdFont(int height, int width, int weight, bool italic, const std::string& face) {
    std::lock_guard<std::mutex> lock(mutex_);
    font_ = OsdFont{height, width, weight, italic, face};
    RequestRepaint(-1);
}

OsdFont DisplayWindow::GetOsdFont() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return font_;
}

void DisplayWindow::SetLogo(int resourceId) {
    std::lock_guard<std::mutex> lock(mutex_);
    logoId_ = resourceId;
    RequestRepaint(-1);
}

int DisplayWindow::GetLogoId() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return logoId_;
}

void DisplayWindow::SetLogoSize(int width, int height) {
    std::lock_guard<std::mutex> lock(mutex_);
    logoWidth_ = std::max(0, width);
    logoHeight_ = std::max(0, height);
}

// Centres the logo in the slot's cell: 100 pixels in a 320-wide cell at 0 start at 110. A logo
// larger than the cell starts at its left or top edge and runs past the other. Neither locks nor
// checks the slot number, so the caller must have done both.
Rect DisplayWindow::LogoRect(int slot) const {
    const Rect& r = slots_[slot].rect;
    const int x = logoWidth_ < r.Width() ? r.left + (r.Width() - logoWidth_) / 2 : r.left;
    const int y = logoHeight_ < r.Height() ? r.top + (r.Height() - logoHeight_) / 2 : r.top;
    return Rect{x, y, x + logoWidth_, y + logoHeight_};
}

void DisplayWindow::SetKeepAspect(bool on) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (keepAspect_ == on) return;
        keepAspect_ = on;
        // The bars, or the picture where they were, need the slots drawn afresh.
        accelEraseBack_ = true;
        RedrawLocked();
    }
    ReportAcceleratedFailure();
}

bool DisplayWindow::GetKeepAspect() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return keepAspect_;
}

// Fits the picture into its cell, centred, or returns the whole cell when the aspect is not kept
// or no size is known. The height counts double: 640 x 224 has the shape 640 x 448, so a 320 x 240
// cell gives 320 x 224, placed 8 pixels down. The caller holds the lock and passes a valid slot.
Rect DisplayWindow::PictureRect(int slot) const {
    const Slot& s = slots_[slot];
    const Rect& r = s.rect;
    if (!keepAspect_ || s.width <= 0 || s.height <= 0 || r.Width() <= 0 || r.Height() <= 0) return r;
    const int64_t shapeWidth = s.width;
    const int64_t shapeHeight = int64_t(s.height) * 2;
    int w = r.Width();
    int h = r.Height();
    // The picture's full width or full height, whichever fits; rounded to the nearest pixel.
    if (int64_t(w) * shapeHeight > int64_t(h) * shapeWidth) {
        w = int((int64_t(h) * shapeWidth * 2 + shapeHeight) / (shapeHeight * 2));
    } else {
        h = int((int64_t(w) * shapeHeight * 2 + shapeWidth) / (shapeWidth * 2));
    }
    w = std::max(1, w);
    h = std::max(1, h);
    const int x = r.left + (r.Width() - w) / 2;
    const int y = r.top + (r.Height() - h) / 2;
    return Rect{x, y, x + w, y + h};
}

// Converts the visible pictures again with the conversion used for arriving pictures, where Redraw
// uses ConvertRedraw. The choice lasts until the next redraw or picture.
void DisplayWindow::ShowAsDecoded() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!created_) return;
    const bool accelerated = AcceleratedActiveLocked();
    for (int j = 0; j < slotCount_; ++j) {
        Slot& slot = slots_[j];
        if (!slot.visible || !slot.hasPicture || !slot.yuv) continue;
        if (accelerated) {
            if (ConvertSurfaceLocked(slot, false)) accelDirty_ |= 1u << j;
        } else if (ConvertArrivalWith(*dsp_.convert, slot.yuv.get(), slot.width, slot.height, slot.rgb.get(),
                                      kSlotRgbFormat, false)) {
            slot.imageWidth = slot.width;
            slot.imageHeight = slot.height;
        }
    }
    RequestRepaint(-1);
}

// Call this on the thread that owns the device's context: the calling thread is recorded as the
// only one allowed to use it. The pointer is not owned, so the device must be detached with null
// before it is destroyed.
void DisplayWindow::SetAcceleratedDevice(AcceleratedDevice* device) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (device == device_) return;
    const bool wasAccelerated = AcceleratedActiveLocked();
    // Released before device_ and deviceThread_ change, since the surfaces belong to the old
    // device and may be freed only on its thread.
    ReleaseAcceleratedLocked();
    device_ = device;
    deviceThread_ = std::this_thread::get_id();
    accelActive_ = false;
    // A new device starts over, as on a new window.
    accelReinitPending_ = accelRequested_;
    PathChangedLocked(wasAccelerated);
}

// Switching on tries at once when called on the device's thread and otherwise leaves the work to
// the next drawing there. Switching off also forgets the last problem, but not that the hardware
// test has been done.
void DisplayWindow::EnableAccelerated(bool on) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const bool wasAccelerated = AcceleratedActiveLocked();
        if (on) {
            accelRequested_ = true;
            accelReinitPending_ = true;
            InitAcceleratedLocked();
        } else {
            accelActive_ = false;
            ReleaseAcceleratedLocked();
            accelRequested_ = false;
            accelReinitPending_ = false;
            accelProblem_ = AcceleratedProblem::kNone;
            accelInitRequested_ = false;
        }
        PathChangedLocked(wasAccelerated);
        // The accelerated view comes and goes with the request.
        RequestRepaint(-1);
    }
    ReportAcceleratedFailure();
}

bool DisplayWindow::GetAccelerated() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return accelRequested_;
}

bool DisplayWindow::InitAccelerated() {
    bool result = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const bool wasAccelerated = AcceleratedActiveLocked();
        result = InitAcceleratedLocked();
        PathChangedLocked(wasAccelerated);
    }
    ReportAcceleratedFailure();
    return result;
}

bool DisplayWindow::IsAcceleratedActive() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return AcceleratedActiveLocked();
}

// Stays true while an attempt is pending, even with no device set yet, so that a view can be made
// to provide one. After a failed attempt both flags are clear and it turns false.
bool DisplayWindow::WantsAccelerated() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!accelRequested_ || (device_ && !device_->Exists())) return false;
    return accelActive_ || accelReinitPending_;
}

// Does the creation that other threads could only ask for, so it belongs on the device's thread.
// It returns at once when no work is waiting, which makes it cheap to call before each drawing.
void DisplayWindow::ServiceAccelerated() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!accelRequested_ || !(accelInitRequested_ || accelReinitPending_ || (accelActive_ && !accelSurfaces_))) return;
        const bool wasAccelerated = AcceleratedActiveLocked();
        InitAcceleratedLocked();
        PathChangedLocked(wasAccelerated);
    }
    ReportAcceleratedFailure();
}

// Drops the surfaces but leaves accelActive_ set, so the next redraw or ServiceAccelerated makes
// new ones. Until then the painter's images, refreshed by PathChangedLocked, are shown.
void DisplayWindow::AcceleratedLost() {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool wasAccelerated = AcceleratedActiveLocked();
    ReleaseAcceleratedLocked();
    PathChangedLocked(wasAccelerated);
}

DisplayWindow::AcceleratedProblem DisplayWindow::GetAcceleratedProblem() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return accelProblem_;
}

bool DisplayWindow::HardwareTested() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return accelHardwareTested_;
}

// Hands over the pending work, one bit per slot, and clears it under the same lock, so a change
// that comes in during composing is kept for the next round.
uint32_t DisplayWindow::TakeAcceleratedWorkLocked(bool& eraseBack) {
    eraseBack = accelEraseBack_;
    accelEraseBack_ = false;
    const uint32_t dirty = accelDirty_;
    accelDirty_ = 0;
    return dirty;
}

bool DisplayWindow::OnDeviceThread() const { return std::this_thread::get_id() == deviceThread_; }

// Builds the accelerated path step by step: screen surface, pixel format, hardware test, slot
// memory, device surfaces. The active flags are set only after the last step, so a failure
// anywhere leaves the painter in charge.
bool DisplayWindow::InitAcceleratedLocked() {
    if (!device_ || !device_->Exists() || !accelRequested_) {
        accelActive_ = false;
        return false;
    }
    // After a failed attempt nothing is tried again until EnableAccelerated or a new device sets
    // the pending flag.
    if (!accelReinitPending_ && !accelActive_) return false;
    if (!OnDeviceThread()) {
        // The device's context belongs to the user-interface thread: the next drawing there does it.
        accelInitRequested_ = true;
        RequestRepaint(-1);
        return false;
    }
    ReleaseAcceleratedLocked();
    accelInitRequested_ = false;
    // Without a window the pending flag is left alone, so this does not count as an attempt and a
    // later call tries again.
    if (!created_ || !device_->WindowExists()) return false;
    accelReinitPending_ = false;
    accelActive_ = false;
    // Whatever comes of it, the view decides again which path is on screen.
    RequestRepaint(-1);

    SurfacePixelFormat format;
    // The problem is set before each step, so an early return already leaves the right reason
    // behind; success clears it at the end.
    accelProblem_ = AcceleratedProblem::kNoContext;
    if (!device_->CreatePrimary(format)) return false;
    const int code = PixelFormatCode(format);
    accelProblem_ = AcceleratedProblem::kScreenFormat;
    if (code == 0) {
        DropDeviceSurfacesLocked();
        return false;
    }
    if (!accelHardwareTested_) {
        const HardwareTestResult test = device_->HardwareTest();
        // Missing test surfaces say nothing about the hardware, so the test stays open for the
        // next attempt.
        if (test != HardwareTestResult::kNoTargets) accelHardwareTested_ = true;
        if (test != HardwareTestResult::kPassed) {
            // Only noted here, because the lock is held; ReportAcceleratedFailure tells the owner
            // later.
            accelTestFailed_ = true;
            accelProblem_ = AcceleratedProblem::kHardwareTest;
            DropDeviceSurfacesLocked();
            return false;
        }
    }
    accelUpload_ = device_->Upload();
    accelProblem_ = AcceleratedProblem::kSurfaces;
    for (Slot& slot : slots_) {
        // Also with mapped memory: the device may not map it, or not every time.
        if (slot.surface) continue;
        slot.surface.reset(new (std::nothrow) uint8_t[kSlotSurfaceBytes]);
        if (!slot.surface) {
            DropDeviceSurfacesLocked();
            return false;
        }
        // A size of 0 marks the new memory as holding no converted picture yet.
        slot.surfaceWidth = 0;
        slot.surfaceHeight = 0;
    }
    if (!device_->CreateSurfaces(kMaxWidth, kMaxHeight, clientWidth_, clientHeight_, kMaxWidth - 1, kMaxHeight - 1,
                                 code)) {
        DropDeviceSurfacesLocked();
        return false;
    }
    accelFormat_ = code;
    accelSurfaces_ = true;
    accelActive_ = true;
    accelProblem_ = AcceleratedProblem::kNone;
    return true;
}

// Calls the device only on its own thread and only when surfaces exist. accelActive_ is left
// alone, so a release by itself does not give up acceleration.
void DisplayWindow::ReleaseAcceleratedLocked() {
    if (accelSurfaces_ && device_ && OnDeviceThread()) device_->ReleaseSurfaces();
    ForgetDeviceMemoryLocked();
    accelSurfaces_ = false;
    accelDirty_ = 0;
}

// For failures halfway through InitAcceleratedLocked: accelSurfaces_ is still false there, so
// ReleaseAcceleratedLocked would not call the device.
void DisplayWindow::DropDeviceSurfacesLocked() {
    device_->ReleaseSurfaces();
    ForgetDeviceMemoryLocked();
}

void DisplayWindow::ForgetDeviceMemoryLocked() {
    for (Slot& slot : slots_) {
        // The pointer leads into memory of the released surfaces and must not be written through
        // again.
        slot.mapped = nullptr;
        if (!slot.surfaceMapped) continue;
        // What was converted into the device's memory went with it.
        slot.surfaceMapped = false;
        slot.surfaceWidth = 0;
        slot.surfaceHeight = 0;
    }
}

// Writes into the device's mapped memory when there is some and into the slot's own buffer
// otherwise. The recorded size and place change only on success, so they keep describing the last
// good conversion.
bool DisplayWindow::ConvertSurfaceLocked(Slot& slot, bool redraw) {
    uint8_t* out = accelUpload_ == PictureUpload::kMapped && slot.mapped ? slot.mapped : slot.surface.get();
    if (!slot.yuv || !out) return false;
    const bool converted =
        redraw ? ConvertRedraw(slot.yuv.get(), slot.width, slot.height, out, accelFormat_, false)
               : ConvertArrivalWith(*dsp_.convert, slot.yuv.get(), slot.width, slot.height, out, accelFormat_, false);
    if (!converted) return false;
    slot.surfaceMapped = out == slot.mapped;
    slot.surfaceWidth = slot.width;
    slot.surfaceHeight = slot.height;
    return true;
}

// Callers take wasAccelerated before they change anything; taken afterwards, a switch would go
// unnoticed and the new path would show stale images.
void DisplayWindow::PathChangedLocked(bool wasAccelerated) {
    const bool accelerated = AcceleratedActiveLocked();
    if (accelerated == wasAccelerated) return;
    if (accelerated) {
        // Fresh surfaces hold nothing yet: everything is converted and composed again.
        accelEraseBack_ = true;
        ConvertSurfacesLocked();
    } else {
        RefreshRgbLocked();
    }
    RequestRepaint(-1);
}

void DisplayWindow::ConvertSurfacesLocked() {
    for (int j = 0; j < slotCount_; ++j) {
        Slot& slot = slots_[j];
        if (slot.visible && slot.hasPicture) ConvertSurfaceLocked(slot, true);
    }
    // Marks all slots, with 16 of them 0xFFFF, since empty ones have to be composed again as well.
    accelDirty_ = (1u << kMaxSlots) - 1;
}

void DisplayWindow::RefreshRgbLocked() {
    // While the accelerated path drew, only its surfaces were kept up to date.
    for (int j = 0; j < slotCount_; ++j) {
        Slot& slot = slots_[j];
        if (!slot.hasPicture || !slot.yuv) continue;
        if (ConvertRedraw(slot.yuv.get(), slot.width, slot.height, slot.rgb.get(), kSlotRgbFormat, false)) {
            slot.imageWidth = slot.width;
            slot.imageHeight = slot.height;
        }
    }
}

// Takes and clears the flag under the lock, then reports without it, so a failure is told once and
// the receiver may safely call back into the display.
void DisplayWindow::ReportAcceleratedFailure() {
    bool failed = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        failed = accelTestFailed_;
        accelTestFailed_ = false;
    }
    if (failed) report_(StatusCode::kHardwareTestFailed, kHardwareTestFailedText, kHardwareTestFailedCaption);
}

int PixelFormatCode(const SurfacePixelFormat& format) {
    if (!format.rgb || format.paletteIndexed) return 0;
    switch (format.bitsPerPixel) {
        case 15:
            return kPixelRgb555;
        case 16:
            // The red mask tells the 16-bit orders apart: red in the top five bits is RGB565, in
            // the lowest five BGR565. Another mask, such as 0x7C00, is rejected.
            if (format.redMask == 0xF800) return kPixelRgb565;
            if (format.redMask == 0x001F) return kPixelBgr565;
            return 0;
        case 24:
            return format.redMask == 0xFF0000 ? kPixelRgb24 : 0;
        case 32:
            return format.redMask == 0xFF0000 ? kPixelRgb32 : 0;
        default:
            return 0;
    }
}

// The callback runs with the lock held, on whichever thread caused the change, so it must only
// pass the request on; calling a public method of this object from it would deadlock.
void DisplayWindow::SetRepaintCallback(RepaintCallback callback) {
    std::lock_guard<std::mutex> lock(mutex_);
    repaint_ = std::move(callback);
}


void DisplayWindow::RequestRepaint(int slot) {
    // On the accelerated path a whole-window repaint composes every slot again; a paint
    // without one only copies the back surface to the screen.
    if (slot < 0 && AcceleratedActiveLocked()) accelDirty_ = (1u << kMaxSlots) - 1;
    if (repaint_) repaint_(slot);
}

// Empty when the OSD is off or the slot is out of range. Slot 0 reads "CH1 "; the time follows
// only if it is switched on and the year is not 0, the mark of a slot without a picture time.
std::string DisplayWindow::OsdTextLocked(int slot) const {
    if (!osdOn_ || slot < 0 || slot >= kMaxSlots) return std::string();
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "CH%d ", slot + 1);
    std::string text(prefix);
    if (showTime_ && slots_[slot].time.year != 0) text += FormatOsdTime(slots_[slot].time, timeFormat_);
    return text;
}

Rect DisplayWindow::OsdBox(int slot) const {
    const Rect& r = slots_[slot].rect;
    // A cell narrower than the maximum narrows the box to its own width; the height is fixed,
    // whatever the cell's height.
    return Rect{r.left, r.top, r.left + std::min(r.Width(), kOsdBoxMaxWidth), r.top + kOsdBoxHeight};
}

void DisplayWindow::OsdOrigin(int slot, int& x, int& y) const {
    const Rect box = OsdBox(slot);
    x = box.left + 4;
    y = box.top + 2;
}

std::string DisplayWindow::OsdText(int slot) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return OsdTextLocked(slot);
}

Rect DisplayWindow::GetSlotRect(int slot) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return slot >= 0 && slot < kMaxSlots ? slots_[slot].rect : Rect{};
}

bool DisplayWindow::IsSlotVisible(int slot) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return slot >= 0 && slot < kMaxSlots && slots_[slot].visible;
}

bool DisplayWindow::HasPicture(int slot) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return slot >= 0 && slot < kMaxSlots && slots_[slot].hasPicture;
}

}  // namespace quillo
