/*
 * Holds the main window's control tables and turns plain numbers into decisions for the window:
 * where controls go, what the status line says and what a status poll does to the slider.
 * PlanLayout walks the layout table and returns a plan with one placement per row, leaving it to
 * the caller to apply it. The slider functions belong together: PositionShift picks the scale,
 * PositionRangeMax gives the range in that scale, and EvaluatePoll must be passed the same shift
 * to compare like with like. The functions share no mutable state, so they can be called in any
 * order.
 */
#include "app/MainLayout.h"

#include <QFileInfo>

#include <algorithm>
#include <limits>

#include "app/Commands.h"
#include "res/strings_app.h"
#include "stream/StreamBlock.h"

namespace quillo {

// Coordinates are those of the design frame; PlanLayout moves them by how much the window differs
// from it. Anchor 0 stays at the top left, 2 follows the right edge, 3 the bottom edge, 5 both.
// For anchor 4 the x and y here are not read, as PlanLayout computes those rectangles from the
// window size.
const LayoutRow kLayoutTable[kLayoutRowCount] = {
    {cmd::kAppButton, 0, 12, 4, kRowBoth},
    {ctl::kCaption, 0, 44, 4, kRowBoth},
    {cmd::kMinimise, 2, 567, 6, kRowBoth},
    {cmd::kCloseWindow, 2, 584, 6, kRowBoth},
    {cmd::kPlayerMode, 0, 10, 30, kRowBoth},
    {cmd::kNetViewerMode, 0, 90, 30, kRowBoth},
    {ctl::kStatusPanel, 4, 10, 238, kRowBoth},
    {ctl::kPositionSlider, 4, 10, 238, kRowPlayer},
    {cmd::kOpenFile, 3, 10, 262, kRowPlayer},
    {cmd::kFastRewind, 3, 49, 262, kRowPlayer},
    {cmd::kPlayReverse, 3, 80, 262, kRowPlayer},
    {cmd::kPrevFrame, 3, 111, 262, kRowPlayer},
    {cmd::kPause, 3, 142, 262, kRowPlayer},
    {cmd::kNextFrame, 3, 173, 262, kRowPlayer},
    {cmd::kPlay, 3, 204, 262, kRowPlayer},
    {cmd::kFastForward, 3, 235, 262, kRowPlayer},
    {cmd::kSnapshot, 3, 274, 262, kRowPlayer},
    {cmd::kSplit1, 3, 305, 262, kRowPlayer},
    {cmd::kSplit4, 3, 336, 262, kRowPlayer},
    {cmd::kSplit9, 3, 367, 262, kRowPlayer},
    {cmd::kConnect, 3, 10, 262, kRowNetwork},
    {cmd::kDvrPause, 3, 49, 262, kRowNetwork},
    {cmd::kDvrRewind, 3, 80, 262, kRowNetwork},
    {cmd::kDvrPlay, 3, 111, 262, kRowNetwork},
    {cmd::kDvrFastForward, 3, 142, 262, kRowNetwork},
    {cmd::kDvrStop, 3, 173, 262, kRowNetwork},
    {cmd::kDvrRecord, 3, 204, 262, kRowNetwork},
    {cmd::kDvrSplit, 3, 243, 262, kRowNetwork},
    {cmd::kChannel1, 3, 274, 262, kRowNetwork},
    {cmd::kChannel1 + 1, 3, 305, 262, kRowNetwork},
    {cmd::kChannel1 + 2, 3, 336, 262, kRowNetwork},
    {cmd::kChannel1 + 3, 3, 367, 262, kRowNetwork},
    {cmd::kDvrMenu, 3, 406, 262, kRowNetwork},
    {cmd::kDvrUp, 3, 437, 262, kRowNetwork},
    {cmd::kDvrDown, 3, 468, 262, kRowNetwork},
    {cmd::kDvrSelect, 3, 499, 262, kRowNetwork},
    {cmd::kMute, 5, 516, 229, kRowBoth},
    {ctl::kVolumeSlider, 5, 532, 229, kRowBoth},
};

// Several player and DVR buttons share a bitmap under different ids, so the id is the key, not the
// bitmap. The buttons from kChannel5 to kNetSplit4 have no row in the layout table, so PlanLayout
// gives them no placement.
const ButtonSpec kButtonTable[] = {
    {cmd::kAppButton, 393, 5, 0, nullptr},
    {cmd::kMinimise, 261, 4, 117, strings::AppString(117)},
    {cmd::kCloseWindow, 264, 4, 119, strings::AppString(119)},
    {cmd::kPlayerMode, 359, 5, 102, strings::AppString(102)},
    {cmd::kNetViewerMode, 360, 5, 122, strings::AppString(122)},
    {cmd::kOpenFile, 281, 5, 104, strings::AppString(104)},
    {cmd::kPlay, 200, 5, 105, strings::AppString(105)},
    {cmd::kPause, 227, 5, 110, strings::AppString(110)},
    {cmd::kFastRewind, 230, 5, 106, strings::AppString(106)},
    {cmd::kFastForward, 231, 5, 107, strings::AppString(107)},
    {cmd::kPlayReverse, 282, 5, 120, strings::AppString(120)},
    {cmd::kNextFrame, 236, 5, 108, strings::AppString(108)},
    {cmd::kPrevFrame, 237, 5, 109, strings::AppString(109)},
    {cmd::kSnapshot, 242, 5, 115, strings::AppString(115)},
    {cmd::kMute, 371, 5, 114, strings::AppString(114)},
    {cmd::kSplit1, 300, 5, 121, strings::AppString(121)},
    {cmd::kSplit4, 245, 5, 111, strings::AppString(111)},
    {cmd::kSplit9, 248, 5, 112, strings::AppString(112)},
    {cmd::kConnect, 306, 5, 32863, strings::AppString(32863)},
    {cmd::kDvrPause, 227, 5, 32848, strings::AppString(32848)},
    {cmd::kDvrRewind, 230, 5, 32849, strings::AppString(32849)},
    {cmd::kDvrPlay, 200, 5, 32850, strings::AppString(32850)},
    {cmd::kDvrFastForward, 231, 5, 32851, strings::AppString(32851)},
    {cmd::kDvrStop, 326, 5, 32852, strings::AppString(32852)},
    {cmd::kDvrRecord, 316, 5, 32853, strings::AppString(32853)},
    {cmd::kDvrSplit, 245, 5, 32854, strings::AppString(32854)},
    {cmd::kChannel1, 308, 5, 32855, strings::AppString(32855)},
    {cmd::kChannel1 + 1, 309, 5, 32856, strings::AppString(32856)},
    {cmd::kChannel1 + 2, 310, 5, 32857, strings::AppString(32857)},
    {cmd::kChannel1 + 3, 311, 5, 32858, strings::AppString(32858)},
    {cmd::kChannel5, 364, 5, 32876, strings::AppString(32876)},
    {cmd::kChannel5 + 1, 365, 5, 32877, strings::AppString(32877)},
    {cmd::kChannel5 + 2, 366, 5, 32878, strings::AppString(32878)},
    {cmd::kChannel5 + 3, 367, 5, 32879, strings::AppString(32879)},
    {cmd::kChannel5 + 4, 368, 5, 32880, strings::AppString(32880)},
    {cmd::kSequence, 369, 5, 32881, strings::AppString(32881)},
    {cmd::kNetSplit4, 245, 5, 32882, strings::AppString(32882)},
    {cmd::kDvrMenu, 312, 5, 32859, strings::AppString(32859)},
    {cmd::kDvrUp, 313, 5, 32860, strings::AppString(32860)},
    {cmd::kDvrDown, 314, 5, 32861, strings::AppString(32861)},
    {cmd::kDvrSelect, 315, 5, 32862, strings::AppString(32862)},
};
// Counted here because the header declares the array without a size, so sizeof works on it only in
// this file.
const int kButtonCount = int(sizeof(kButtonTable) / sizeof(kButtonTable[0]));

// The result points into the static table and stays valid; it is null for an id without a button,
// such as the sliders.
const ButtonSpec* FindButton(int id) {
    for (const ButtonSpec& b : kButtonTable) {
        if (b.id == id) return &b;
    }
    return nullptr;
}

// A 640 x 448 video on a 1920 x 1080 screen at (0, 0) gives a 645 x 550 window at (637, 265).
QRect CentredWindowRect(int width, int height, const QRect& screen, bool fitScreen) {
    int w = width + kFrameWidth;
    int h = height + kFrameHeight;
    if (fitScreen) {
        // The inner max keeps the window at least as large as its frame on a tiny screen, so the
        // video area computed from it cannot become negative.
        w = std::min(w, std::max(screen.width(), kFrameWidth));
        h = std::min(h, std::max(screen.height(), kFrameHeight));
    }
    // Integer division rounds toward zero, also for a window larger than the screen.
    const int left = screen.left() + (screen.width() - w) / 2;
    const int top = screen.top() + (screen.height() - h) / 2;
    return QRect(left, top, w, h);
}

LayoutPlan PlanLayout(const QRect& window, EngineMode mode, bool fullScreen, const QRect& screen) {
    LayoutPlan plan;
    const int ww = window.width();
    const int wh = window.height();
    plan.videoArea = QRect(0, 0, ww - kFrameWidth, wh - kFrameHeight);
    plan.controls.reserve(kLayoutRowCount);

    if (fullScreen) {
        plan.window = screen;
        plan.display = QRect(0, 0, screen.width(), screen.height());
        plan.captionVisible = false;
        // Hidden rows are still listed, so that a caller applying the plan hides them all.
        for (const LayoutRow& row : kLayoutTable) plan.controls.push_back({row.id, false, QRect()});
        return plan;
    }

    plan.window = window;
    plan.display = QRect(kDisplayOrigin.x(), kDisplayOrigin.y(), ww - kFrameWidth, wh - kFrameHeight);
    plan.captionVisible = true;
    const int modeBit = mode == EngineMode::kNetwork ? kRowNetwork : kRowPlayer;
    // Both may be negative for a window smaller than the design frame. For 645 x 550 they are 37
    // and 250, which puts Open at y 512 and Close at x 621.
    const int dx = ww - kDesignWidth;
    const int dy = wh - kDesignHeight;
    for (const LayoutRow& row : kLayoutTable) {
        ControlPlacement p{row.id, false, QRect()};
        const bool alwaysHidden =
            row.id == cmd::kSplit9 || row.id == cmd::kPlayerMode || row.id == cmd::kNetViewerMode;
        // A row of the other mode is still added, invisible and with a null rectangle, so that its
        // control disappears when the mode changes.
        if ((row.modes & modeBit) == 0 || alwaysHidden) {
            plan.controls.push_back(p);
            continue;
        }
        p.visible = true;
        switch (row.anchor) {
            case 0:
                p.rect = QRect(row.x, row.y, -1, -1);
                break;
            case 2:
                p.rect = QRect(row.x + dx, row.y, -1, -1);
                break;
            case 3:
                p.rect = QRect(row.x, row.y + dy, -1, -1);
                break;
            case 5: {
                p.rect = QRect(row.x + dx, row.y + dy, -1, -1);
                const int limit = mode == EngineMode::kNetwork ? kVolumeMinWidthNetwork : kVolumeMinWidthPlayer;
                // The comparison is strict: in player mode a width of 517 hides mute and volume,
                // 518 shows them. The rectangle is filled in either way.
                p.visible = ww > limit;
                break;
            }
            case 4:
                if (row.id == ctl::kStatusPanel) {
                    // The panel ends at window width - 103, just left of the mute button at width
                    // - 92. Widening it would run it under that button.
                    p.rect = QRect(13, wh - 74, ww - 116, 17);
                } else {
                    p.rect = QRect(13, wh - 52, ww - 26, -1);
                }
                break;
            default:
                p.rect = QRect(row.x, row.y, -1, -1);
                break;
        }
        plan.controls.push_back(p);
    }
    return plan;
}

QString StatusText(int state, double speed) {
    // Relies on the numeric order of the states, with ready lowest and search highest; a state
    // outside them gives an empty text.
    if (state < kStateReady || state > kStateSearch) return QString();
    // Backward play is told apart from forward play, as the on-screen display does.
    QString text = state == kStatePlayReverse ? QStringLiteral("REV") : QString::fromLatin1(PlayerStateLabel(state));
    if (state == kStatePlay || state == kStatePlayReverse) {
        text += QString::asprintf(" x %.1f", speed);
    }
    return text;
}

PollStep EvaluatePoll(uint64_t position, int64_t baseBlock, int sliderMin, int sliderMax, int engineState,
                      int shift) {
    PollStep step;
    // Whole blocks are counted first, then made relative to the base, then scaled: block 5000 with
    // base 1000 and shift 1 gives 2000. A position before the base gives a negative value, which
    // is not clamped.
    step.block = (int64_t(position / kBlockSize) - baseBlock) >> shift;
    // An end only stops playback that is heading for it. Applied in every state, the rule would
    // pause a file that has just been opened (its position is still in block 0 when the first
    // tick comes early), keep issuing go-to commands while parked, and leave the status line
    // showing a stale state when nothing is open.
    if (engineState == kStatePlay && step.block >= sliderMax) {
        step.kind = PollStep::kParkAtMax;
        // moveSlider stays false in both parking results; the kind alone tells the caller where
        // the slider goes.
        return step;
    }
    if (engineState == kStatePlayReverse && step.block <= sliderMin) {
        step.kind = PollStep::kParkAtMin;
        return step;
    }
    step.kind = PollStep::kTrack;
    // While paused the slider is left where it is, though the block is still reported.
    step.moveSlider = engineState != kStatePause;
    return step;
}

// 2^31 blocks are one too many for an int and give shift 1; 2^32 blocks still do not fit after one
// halving and give shift 2.
int PositionShift(uint64_t size) {
    int shift = 0;
    while (((size / kBlockSize) >> shift) > uint64_t(std::numeric_limits<int>::max())) ++shift;
    return shift;
}

int PositionRangeMax(uint64_t size) {
    if (size <= 1) return 0;
    // A partial last block is dropped, and the shift guarantees that the cast fits: 2^31 blocks
    // give a maximum of 2^30.
    return int((size / kBlockSize) >> PositionShift(size));
}

// Each dimension is limited on its own: offsets (5, 4) with the pointer at (500, 600) give 578 x
// 604.
QSize GripDragSize(const QPoint& offsets, const QPoint& pointer) {
    return QSize(std::max(kGripMinWidth, offsets.x() + pointer.x()),
                 std::max(kGripMinHeight, offsets.y() + pointer.y()));
}

// The edge itself is outside: in a client 645 wide the grip starts at x 630. There is no upper
// bound, so a point beyond the corner counts too.
bool InGrip(const QPoint& point, const QSize& client) {
    return point.x() > client.width() - kGripSize && point.y() > client.height() - kGripSize;
}

QString SourceCaption(const std::string& name) {
    const QString text = QString::fromStdString(name);
    const QFileInfo info(text);
    // Looks at the file system at the time of the call, so a name that is not an existing file, a
    // folder included, is shown whole.
    return info.isFile() ? info.fileName() : text;
}

// Quotes go first, wherever they stand, so the length limit counts only the characters that
// remain.
QString CommandLineFile(const QString& commandLine) {
    QString file = commandLine;
    file.remove(QLatin1Char('"'));
    if (file.size() > 1023) file.truncate(1023);
    return file;
}

}  // namespace quillo
