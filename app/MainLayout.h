#pragma once
// The main window's fixed tables and the arithmetic behind its layout, its status line and its
// resize grip. Nothing here touches a widget or a player, so all of it can be checked alone.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

#include "playback/PlayerState.h"

namespace quillo {

// Controls of the main window that are not commands.
namespace ctl {
constexpr int kVolumeSlider = 1638;
constexpr int kStatusPanel = 1652;
constexpr int kPositionSlider = 1658;
constexpr int kCaption = 1695;
}  // namespace ctl

// Mode masks of the layout table.
constexpr int kRowPlayer = 1;
constexpr int kRowNetwork = 2;
constexpr int kRowBoth = 3;

// The controls are placed in a 608 x 300 design frame; anchors say which edges they follow.
constexpr int kDesignWidth = 608;
constexpr int kDesignHeight = 300;
// The window is the video area plus this frame around it.
constexpr int kFrameWidth = 5;
constexpr int kFrameHeight = 102;
constexpr QPoint kDisplayOrigin{2, 27};
// Mute and volume need this much width (window width must be above it).
constexpr int kVolumeMinWidthPlayer = 517;
constexpr int kVolumeMinWidthNetwork = 635;
// Resize grip in the lower-right corner and the smallest size it gives.
constexpr int kGripSize = 16;
constexpr int kGripMinWidth = 578;
constexpr int kGripMinHeight = 486;

struct LayoutRow {
    int id;
    int anchor;
    int x;
    int y;
    int modes;
};
constexpr int kLayoutRowCount = 38;
extern const LayoutRow kLayoutTable[kLayoutRowCount];

struct ButtonSpec {
    int id;
    int bitmap;
    int frames;
    int tooltipId;  // 0: no tooltip
    const char* tooltip;
};
extern const ButtonSpec kButtonTable[];
extern const int kButtonCount;
const ButtonSpec* FindButton(int id);

// Where one control of the table goes. A width or height of -1 leaves the size as it is.
struct ControlPlacement {
    int id = 0;
    bool visible = false;
    QRect rect;
};

struct LayoutPlan {
    QRect window;     // the window's rectangle after the layout (screen coordinates)
    QRect display;    // the display's rectangle (client coordinates)
    QRect videoArea;  // (0, 0) to (width - 5, height - 102) of the window measured
    bool captionVisible = true;
    std::vector<ControlPlacement> controls;  // in table order
};

// The window for a video area of width x height, centred on the screen.
// fitScreen: a window larger than the screen is made as large as the screen instead.
QRect CentredWindowRect(int width, int height, const QRect& screen, bool fitScreen = false);

// The plan for a window of the given rectangle. Full screen puts the window and the display on
// the whole screen and hides every table control and the caption; the video area is still
// measured from `window`, so it is what the window was before the full-screen move.
LayoutPlan PlanLayout(const QRect& window, EngineMode mode, bool fullScreen, const QRect& screen);

// "PLAY x 2.0" while playing, the bare label otherwise.
QString StatusText(int state, double speed);

// What the 300 ms status poll does with the position slider.
struct PollStep {
    enum Kind {
        kTrack,      // follow the position (unless paused) and refresh the texts
        kParkAtMax,  // pause, go back to the slider's position, park the slider at its maximum
        kParkAtMin,  // the same at the minimum
    } kind = kTrack;
    int64_t block = 0;  // the player's position in slider units
    bool moveSlider = false;
};
// position: the player's byte position; baseBlock: what slider position 0 stands for; shift:
// the slider counts 2^shift blocks a step (PositionShift).
PollStep EvaluatePoll(uint64_t position, int64_t baseBlock, int sliderMin, int sliderMax, int engineState,
                      int shift = 0);

// A slider position is an int: a source of 8 TiB or more has more blocks than that, and its
// slider counts 2^shift blocks a step, the least shift that fits.
int PositionShift(uint64_t size);
// Slider range for a source of `size` bytes: 0 to its whole blocks >> PositionShift(size).
int PositionRangeMax(uint64_t size);

// The window size while the grip is dragged: pointer plus the grip offsets, never below the
// grip minimum in either dimension.
QSize GripDragSize(const QPoint& offsets, const QPoint& pointer);
bool InGrip(const QPoint& point, const QSize& client);

// What the caption shows for a source: a file's name without its folder, anything else as is.
QString SourceCaption(const std::string& name);

// The command line as a file name: every double quote removed, at most 1023 characters.
QString CommandLineFile(const QString& commandLine);

}  // namespace quillo
