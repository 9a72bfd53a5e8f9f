#pragma once
// The video display: the latest picture of each of up to 16 channels, laid out
// in a grid of 1, 4, 9 or 16 slots, each with its OSD line (channel and time).
//
// This is the model only. It keeps the pictures (YUV as decoded and RGB as
// shown), the layout and the OSD rules; a view on the user-interface thread
// paints it. The player thread hands pictures in through ShowPicture; the view
// is told to repaint through the repaint callback, which may be called on any
// thread and must only schedule the repaint (it is called with the lock held).
//
// One lock covers every operation, so a picture is never stored into, or drawn
// from, a half-changed layout. The view takes the same lock (Lock) while it
// reads slots for painting.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "codec/DspContext.h"
#include "platform/Status.h"
#include "playback/AcceleratedDevice.h"
#include "stream/StreamBlock.h"

namespace quillo {

// Colours as 0x00BBGGRR (red in the low byte): the layout the settings file holds them in.
using Colour = uint32_t;
constexpr Colour MakeColour(uint8_t r, uint8_t g, uint8_t b) {
    return Colour(r) | (Colour(g) << 8) | (Colour(b) << 16);
}
constexpr uint8_t ColourRed(Colour c) { return uint8_t(c & 0xFF); }
constexpr uint8_t ColourGreen(Colour c) { return uint8_t((c >> 8) & 0xFF); }
constexpr uint8_t ColourBlue(Colour c) { return uint8_t((c >> 16) & 0xFF); }

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool operator==(const Rect&) const = default;
};

struct OsdFont {
    int height = 16;
    int width = 0;
    int weight = 500;
    bool italic = false;
    std::string face = "Verdana";
};

class DisplayWindow {
public:
    static constexpr int kMaxSlots = 16;
    static constexpr int kMaxWidth = 640;
    static constexpr int kMaxHeight = 272;
    static constexpr size_t kSlotPictureBytes = size_t(kMaxWidth) * kMaxHeight * 3 / 2;  // 261,120
    // The painter path's slot images: blue, green, red and an unused byte per pixel, the
    // layout the painter draws without converting (a 32-bit RGB image).
    static constexpr int kSlotRgbFormat = 5;  // kPixelRgb32
    static constexpr int kSlotRgbBytesPerPixel = 4;
    static constexpr size_t kSlotRgbBytes = size_t(kMaxWidth) * kMaxHeight * kSlotRgbBytesPerPixel;  // 696,320
    // A picture in the accelerated path's widest pixel format (RGB 32).
    static constexpr size_t kSlotSurfaceBytes = size_t(kMaxWidth) * kMaxHeight * 4;
    static constexpr int kOsdBoxMaxWidth = 639;
    static constexpr int kOsdBoxHeight = 20;
    static constexpr int kDefaultLogoId = 389;
    static constexpr const char* kHardwareTestFailedText = "Your graphic card does not fully support DirectDraw.";
    static constexpr const char* kHardwareTestFailedCaption = "Display error";

    // slot: the slot whose picture changed, or -1 for the whole window.
    using RepaintCallback = std::function<void(int slot)>;

    DisplayWindow();
    ~DisplayWindow();
    DisplayWindow(const DisplayWindow&) = delete;
    DisplayWindow& operator=(const DisplayWindow&) = delete;

    // Allocates the slot pictures (black) and takes the client size from rect.
    // Reports "Yuv Buf Allocation Failed!" when a buffer cannot be had.
    bool Create(const Rect& rect);
    bool IsCreated() const;

    // The window's size changed: recompute the layout and redraw (nothing for an empty area).
    void SetClientSize(int width, int height);
    int ClientWidth() const;
    int ClientHeight() const;

    bool SetSlotCount(int n);
    int GetSlotCount() const;
    bool SetLayout(int layout, int page);
    int GetLayout() const;
    int GetPage() const;
    int GetPageCount() const;

    // Player thread: stores, converts and asks for the slot's repaint. False when refused.
    bool ShowPicture(int channel, const SystemTime& time, const uint8_t* picture, int width, int height);
    void Redraw();
    void ClearAndRedraw();
    // Forgets every slot's picture and time: used when a recording is closed or another opened.
    void ClearSource();
    // One slot without picture or time (a seek lands where its channel has shown nothing yet).
    void ClearSlot(int channel);

    // In a grid, the slot at client point (x, y) is shown alone; shown alone, the last grid
    // comes back. A point outside every slot changes nothing.
    void ToggleSlotAt(int x, int y);

    void SetShowTime(bool on);
    bool GetShowTime() const;
    void SetOsdOn(bool on);
    bool GetOsdOn() const;
    void SetTimeFormat(const std::string& format);
    std::string GetTimeFormat() const;
    void SetTextColor(Colour colour);
    void SetOutlineColor(Colour colour);
    Colour GetTextColor() const;
    Colour GetOutlineColor() const;
    void SetOsdFont(int height, int width, int weight, bool italic, const std::string& face);
    OsdFont GetOsdFont() const;
    // The view loads the bitmap for the id and reports its size back (SetLogoSize).
    void SetLogo(int resourceId);
    int GetLogoId() const;
    void SetLogoSize(int width, int height);
    // Where the logo goes in an empty slot: centred when smaller, else at the left/top edge.
    Rect LogoRect(int slot) const;

    // Off (the default): every picture is stretched over its whole slot. On: it is shown at its
    // shape, centred, with black bars where the slot is wider or taller. A picture is one field,
    // so its shape is its width by twice its height: the frame it came from, as the AVI export
    // doubles it.
    void SetKeepAspect(bool on);
    bool GetKeepAspect() const;
    // With Lock held: where the slot's picture is drawn (the whole slot unless the shape is kept).
    Rect PictureRect(int slot) const;

    // Every shown picture converted again the way it was when it arrived, and repainted: a
    // repaint converts the other way (contrast and saturation differ a little), and what is
    // saved as a snapshot must be the pictures as decoded.
    void ShowAsDecoded();

    // The accelerated path. The device is the view that owns the graphics context; it is set
    // on the user-interface thread, and only that thread ever calls into it.
    void SetAcceleratedDevice(AcceleratedDevice* device);
    // On: requested, and set up now or as soon as the window is there. Off: back to the
    // painter path at once.
    void EnableAccelerated(bool on);
    // The request, not whether it worked.
    bool GetAccelerated() const;
    // (Re)creates the screen surface, runs the hardware test once and creates the off-screen
    // surfaces. True when the accelerated path is ready.
    bool InitAccelerated();
    // Pictures go through the device's surfaces.
    bool IsAcceleratedActive() const;
    // The accelerated view should be on screen: requested, and active or waiting for its window.
    bool WantsAccelerated() const;
    // User-interface thread: runs a re-creation that a picture or a lost device asked for.
    void ServiceAccelerated();
    // The device lost its surfaces (a failed upload or copy, a lost context). They are dropped;
    // the painter path draws until the next drawing re-creates them.
    void AcceleratedLost();
    bool HardwareTested() const;
    // Why the last set-up of the accelerated path did not make it ready (kNone: it did, or it
    // was not asked for).
    enum class AcceleratedProblem { kNone, kNoContext, kScreenFormat, kHardwareTest, kSurfaces };
    AcceleratedProblem GetAcceleratedProblem() const;

    void SetRepaintCallback(RepaintCallback callback);
    // Where "Yuv Buf Allocation Failed!" and the hardware test's failure go.
    void SetStatusReport(StatusReport report) { report_.Set(std::move(report)); }

    // For the view, with Lock held: what to paint for each slot.
    std::unique_lock<std::mutex> Lock() const { return std::unique_lock<std::mutex>(mutex_); }
    int SlotCountLocked() const { return slotCount_; }
    Rect SlotRect(int slot) const { return slots_[slot].rect; }
    bool SlotVisible(int slot) const { return slots_[slot].visible; }
    bool SlotHasPicture(int slot) const { return slots_[slot].hasPicture; }
    // Top row first, blue-green-red-unused, SlotImageWidth x SlotImageHeight, no row padding.
    const uint8_t* SlotRgb(int slot) const { return slots_[slot].rgb.get(); }
    int SlotImageWidth(int slot) const { return slots_[slot].imageWidth; }
    int SlotImageHeight(int slot) const { return slots_[slot].imageHeight; }
    const uint8_t* SlotPicture(int slot) const { return slots_[slot].yuv.get(); }
    SystemTime SlotTime(int slot) const { return slots_[slot].time; }
    // The accelerated path's view of the slots, with Lock held.
    bool AcceleratedActiveLocked() const { return accelActive_ && accelSurfaces_; }
    int AcceleratedFormatLocked() const { return accelFormat_; }
    PictureUpload AcceleratedUploadLocked() const { return accelUpload_; }
    // The slot's picture in AcceleratedFormatLocked, top row first, no row padding: in the
    // display's memory, or (SlotSurfaceMapped) in the memory the device mapped for the slot.
    const uint8_t* SlotSurface(int slot) const {
        return slots_[slot].surfaceMapped ? slots_[slot].mapped : slots_[slot].surface.get();
    }
    bool SlotSurfaceMapped(int slot) const { return slots_[slot].surfaceMapped; }
    int SlotSurfaceWidth(int slot) const { return slots_[slot].surfaceWidth; }
    int SlotSurfaceHeight(int slot) const { return slots_[slot].surfaceHeight; }
    // The device, with Lock held on its own thread: kSlotSurfaceBytes of memory mapped for the
    // slot, which the next conversions write into (null: the display's own memory again). A
    // picture already in the old mapping stays there (SlotSurfaceMapped) until the next one.
    void SetSlotSurfaceMemoryLocked(int slot, uint8_t* memory) { slots_[slot].mapped = memory; }
    // The slots to compose again onto the back surface (bit n: slot n) and whether the back
    // surface is erased first. Taking the work clears it.
    uint32_t TakeAcceleratedWorkLocked(bool& eraseBack);

    // Empty when the OSD draws nothing for the slot.
    std::string OsdTextLocked(int slot) const;
    // The box the text is clipped to, and where the text starts.
    Rect OsdBox(int slot) const;
    void OsdOrigin(int slot, int& x, int& y) const;

    // Locking conveniences for tests and callers outside painting.
    std::string OsdText(int slot) const;
    Rect GetSlotRect(int slot) const;
    bool IsSlotVisible(int slot) const;
    bool HasPicture(int slot) const;

private:
    struct Slot {
        Rect rect;
        bool visible = false;
        bool hasPicture = false;
        std::unique_ptr<uint8_t[]> yuv;
        std::unique_ptr<uint8_t[]> rgb;
        int width = kMaxWidth;   // of the stored picture
        int height = 224;
        int imageWidth = 0;      // of the RGB image (0: none converted yet)
        int imageHeight = 0;
        std::unique_ptr<uint8_t[]> surface;  // the accelerated path's converted picture
        uint8_t* mapped = nullptr;           // or the device's memory for it
        bool surfaceMapped = false;          // the latest picture is in mapped
        int surfaceWidth = 0;
        int surfaceHeight = 0;
        SystemTime time{};
    };

    bool SetLayoutLocked(int layout, int page);
    void RecomputeLayoutLocked();
    void RedrawLocked();
    void RequestRepaint(int slot);
    bool OnDeviceThread() const;
    bool InitAcceleratedLocked();
    void ReleaseAcceleratedLocked();
    // Keeps what is on screen when drawing changes between the two paths.
    void PathChangedLocked(bool wasAccelerated);
    void ConvertSurfacesLocked();
    // The slot's picture into its accelerated surface with the arrival or redraw conversion.
    bool ConvertSurfaceLocked(Slot& slot, bool redraw);
    // The device's surfaces go, and with them the memory it mapped for the slots.
    void DropDeviceSurfacesLocked();
    // Nothing more is converted into the device's memory, and what was is taken as gone.
    void ForgetDeviceMemoryLocked();
    void RefreshRgbLocked();
    // The hardware test's message, shown once the lock is released.
    void ReportAcceleratedFailure();

    // The colour conversion kernels pictures are shown through.
    DspContext dsp_ = DefaultDspContext();
    mutable std::mutex mutex_;
    bool created_ = false;
    bool allocationFailed_ = false;
    int clientWidth_ = 0;
    int clientHeight_ = 0;
    int slotCount_ = 1;
    int layout_ = 1;
    int page_ = 0;
    int lastMultiLayout_ = 1;
    int lastMultiPage_ = 0;
    bool showTime_ = true;
    bool osdOn_ = false;
    bool keepAspect_ = false;
    AcceleratedDevice* device_ = nullptr;
    std::thread::id deviceThread_;
    bool accelRequested_ = false;
    bool accelReinitPending_ = false;
    bool accelActive_ = false;
    bool accelSurfaces_ = false;        // video, back and OSD surfaces exist
    bool accelInitRequested_ = false;   // re-creation wanted at the next drawing
    bool accelHardwareTested_ = false;  // once per run
    bool accelTestFailed_ = false;      // message not shown yet
    AcceleratedProblem accelProblem_ = AcceleratedProblem::kNone;
    int accelFormat_ = 0;
    PictureUpload accelUpload_ = PictureUpload::kConverted;
    uint32_t accelDirty_ = 0;
    bool accelEraseBack_ = false;
    Colour textColour_ = MakeColour(255, 255, 128);
    Colour outlineColour_ = MakeColour(20, 20, 20);
    OsdFont font_;
    std::string timeFormat_ = "%Y/%m/%d %H:%M:%S";
    int logoId_ = 0;
    int logoWidth_ = 0;
    int logoHeight_ = 0;
    Slot slots_[kMaxSlots];
    RepaintCallback repaint_;
    StatusReporter report_;
};

// Formats a picture time with a strftime-style format (%Y %m %d %H %M %S %p %I %y %b ...).
std::string FormatOsdTime(const SystemTime& time, const std::string& format);

}  // namespace quillo
