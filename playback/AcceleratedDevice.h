#pragma once
// What the display needs from an accelerated drawing device: a screen surface whose pixel
// format the pictures are converted into, the one-time hardware test, and the off-screen
// video, back and OSD surfaces. The view that owns the graphics context implements it; the
// display model decides when each step runs and falls back to the painter path on failure.
//
// The display calls these with its lock held and only on the user-interface thread, so an
// implementation may use a context bound to that thread. The player thread never calls them:
// it asks for re-creation and the next drawing on the user-interface thread does it.
#include <cstdint>

namespace quillo {

struct SurfacePixelFormat {
    bool rgb = true;
    bool paletteIndexed = false;  // 1, 2, 4 or 8 bits through a palette
    int bitsPerPixel = 0;
    uint32_t redMask = 0;
};

// The pixel-format code (kPixelRgb555 .. kPixelRgb32) the display converts pictures into for
// a surface of this format; 0 when the format is rejected (palette displays, not RGB, unknown).
int PixelFormatCode(const SurfacePixelFormat& format);

// How pictures reach the device's video surface.
enum class PictureUpload {
    kConverted,  // converted into the display's own memory; the device copies them when it draws
    kMapped,     // converted straight into memory the device mapped for the slot (SetSlotSurfaceMemoryLocked)
};

enum class HardwareTestResult {
    kPassed,
    kMismatch,   // the copy differs from its source
    kNoTargets,  // the two test surfaces could not be created
};

class AcceleratedDevice {
public:
    virtual ~AcceleratedDevice() = default;
    // The device object itself could be created (false: the accelerated path is never used).
    virtual bool Exists() const = 0;
    // The window is there to draw into (a graphics context has been made for it).
    virtual bool WindowExists() const = 0;
    // Sets up drawing to the screen and reports its pixel format. False when a call fails.
    virtual bool CreatePrimary(SurfacePixelFormat& format) = 0;
    // Two 64 x 64 targets: the squares (0, 0)-(32, 32) and (32, 32)-(64, 64) of RGB(254, 254, 254)
    // on the first, the first copied onto the second, both read back and compared.
    virtual HardwareTestResult HardwareTest() = 0;
    // The video surface (picture size), the back surface (the window's size) and the OSD
    // surface, all for pictures in pixelFormat. False when one cannot be made.
    virtual bool CreateSurfaces(int videoWidth, int videoHeight, int backWidth, int backHeight, int osdWidth,
                                int osdHeight, int pixelFormat) = 0;
    // Video, OSD, back and screen surfaces.
    virtual void ReleaseSurfaces() = 0;
    // Asked once the screen surface is there.
    virtual PictureUpload Upload() const { return PictureUpload::kConverted; }
};

}  // namespace quillo
