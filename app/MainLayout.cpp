/*
 * Works out the main window's geometry, status text and position slider values from plain
 * arguments; it touches no widget and keeps no state besides two constant tables. PlanLayout turns
 * the layout table into one placement per row, which the caller then applies to its controls. For
 * the slider, PositionShift picks a scale from the source's size, PositionRangeMax gives the end
 * in that scale, and EvaluatePoll converts a playback position to it, so all three must be given
 * the same source. The rest are small helpers for the resize grip, the caption and the command
 * line.
 */
#include "app/MainLayout.h"

#include <QFileInfo>

#include <algorithm>
#include <limits>

#include "app/Commands.h"
#include "stream/StreamBlock.h"

namespace quillo {

// Columns: control id, anchor, x, y and the modes that show the row. The coordinates hold for a
// window of the design size, and PlanLayout shifts them by anchor; rows with anchor 4 have their x
// and y ignored. Player and network rows may share a spot, as kOpenFile and kConnect do at 10,
// 262, because the mode shows only one of them.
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

// Rows are found by id, so their order is free. kChannel5 to kChannel5 + 4, kSequence and
// kNetSplit4 have no row in kLayoutTable, so PlanLayout returns no placement for them.
const ButtonSpec kButtonTable[] = {
    {cmd::kAppButton, 393, 5, 0, nullptr},
    {cmd::kMinimise, 261, 4, 117, "Меньше"},
    {cmd::kCloseWindow, 264, 4, 119, "Закрыть"},
    {cmd::kPlayerMode, 359, 5, 102, "Проигрыватель"},
    {cmd::kNetViewerMode, 360, 5, 122, "Программа просмотра"},
    {cmd::kOpenFile, 281, 5, 104, "Открыть"},
    {cmd::kPlay, 200, 5, 105, "Воспроизведение"},
    {cmd::kPause, 227, 5, 110, "Пауза"},
    {cmd::kFastRewind, 230, 5, 106, "Перемотка назад"},
    {cmd::kFastForward, 231, 5, 107, "Перемотка вперед"},
    {cmd::kPlayReverse, 282, 5, 120, "Обратное воспроизведение"},
    {cmd::kNextFrame, 236, 5, 108, "Следующий кадр"},
    {cmd::kPrevFrame, 237, 5, 109, "Предыдущий кадр"},
    {cmd::kSnapshot, 242, 5, 115, "Захват"},
    {cmd::kMute, 371, 5, 114, "Звук вкл/выкл"},
    {cmd::kSplit1, 300, 5, 121, "1 окно"},
    {cmd::kSplit4, 245, 5, 111, "4 окна"},
    {cmd::kSplit9, 248, 5, 112, "9 окон"},
    {cmd::kConnect, 306, 5, 32863, "Подключение"},
    {cmd::kDvrPause, 227, 5, 32848, "Пауза"},
    {cmd::kDvrRewind, 230, 5, 32849, "&Перемотка"},
    {cmd::kDvrPlay, 200, 5, 32850, "Воспроизведение"},
    {cmd::kDvrFastForward, 231, 5, 32851, "Следующий кадр"},
    {cmd::kDvrStop, 326, 5, 32852, "Стоп"},
    {cmd::kDvrRecord, 316, 5, 32853, "Запись"},
    {cmd::kDvrSplit, 245, 5, 32854, "Split 9"},
    {cmd::kChannel1, 308, 5, 32855, "Канал 1"},
    {cmd::kChannel1 + 1, 309, 5, 32856, "Канал 2"},
    {cmd::kChannel1 + 2, 310, 5, 32857, "Канал 3"},
    {cmd::kChannel1 + 3, 311, 5, 32858, "Канал 4"},
    {cmd::kChannel5, 364, 5, 32876, "Канал 5"},
    {cmd::kChannel5 + 1, 365, 5, 32877, "Канал 6"},
    {cmd::kChannel5 + 2, 366, 5, 32878, "Канал 7"},
    {cmd::kChannel5 + 3, 367, 5, 32879, "Канал 8"},
    {cmd::kChannel5 + 4, 368, 5, 32880, "Канал 9"},
    {cmd::kSequence, 369, 5, 32881, "Последовательность"},
    {cmd::kNetSplit4, 245, 5, 32882, "4 окна"},
    {cmd::kDvrMenu, 312, 5, 32859, "Меню"},
    {cmd::kDvrUp, 313, 5, 32860, "Вверх"},
    {cmd::kDvrDown, 314, 5, 32861, "Вниз"},
    {cmd::kDvrSelect, 315, 5, 32862, "Выбор"},
};
const int kButtonCount = int(sizeof(kButtonTable) / sizeof(kButtonTable[0]));

// Returns a pointer into the constant table, valid for the whole run, or null for an id that has
// no row, such as the caption's.
const ButtonSpec* FindButton(int id) {
    for (const ButtonSpec& b : kButtonTable) {
        if (b.id == id) return &b;
    }
    return nullptr;
}

QRect CentredWindowRect(int width, int height, const QRect& screen) {
    const int w = width + kFrameWidth;
    const int h = height + kFrameHeight;
    // Integer division rounds toward zero, also for a window larger than the screen.
    const int left = screen.left() + (screen.width() - w) / 2;
    // Adding the screen's own origin keeps the window on that screen when it doesn't start at 0,
    // 0.
    const int top = screen.top() + (screen.height() - h) / 2;
    return QRect(left, top, w, h);
}

LayoutPlan PlanLayout(const QRect& window, int mode, bool fullScreen, const QRect& screen) {
    LayoutPlan plan;
    const int ww = window.width();
    const int wh = window.height();
    // Taken from the window even in full screen, where the display covers the screen instead, so
    // the video area keeps its windowed size.
    plan.videoArea = QRect(0, 0, ww - kFrameWidth, wh - kFrameHeight);
    plan.controls.reserve(kLayoutRowCount);

    if (fullScreen) {
        plan.window = screen;
        plan.display = QRect(0, 0, screen.width(), screen.height());
        plan.captionVisible = false;
        // Hidden rows are still listed, so the caller gets an entry for every control and can hide
        // it.
        for (const LayoutRow& row : kLayoutTable) plan.controls.push_back({row.id, false, QRect()});
        return plan;
    }

    plan.window = window;
    plan.display = QRect(kDisplayOrigin.x(), kDisplayOrigin.y(), ww - kFrameWidth, wh - kFrameHeight);
    plan.captionVisible = true;
    // Any mode other than kModeNetwork is laid out as the player.
    const int modeBit = mode == kModeNetwork ? kRowNetwork : kRowPlayer;
    // Growth over the design size, negative for a smaller window. With a window 100 wider, a
    // control of anchor 2 at x 567 lands at 667.
    const int dx = ww - kDesignWidth;
    const int dy = wh - kDesignHeight;
    for (const LayoutRow& row : kLayoutTable) {
        ControlPlacement p{row.id, false, QRect()};
        const bool alwaysHidden =
            row.id == cmd::kSplit9 || row.id == cmd::kPlayerMode || row.id == cmd::kNetViewerMode;
        if ((row.modes & modeBit) == 0 || alwaysHidden) {
            plan.controls.push_back(p);
            continue;
        }
        p.visible = true;
        switch (row.anchor) {
            case 0:
                // A size of -1 means that only the position is decided here.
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
                const int limit = mode == kModeNetwork ? kVolumeMinWidthNetwork : kVolumeMinWidthPlayer;
                // In a narrow window the mute button and the volume slider are hidden, though
                // their rectangles are still filled in.
                p.visible = ww > limit;
                break;
            }
            case 4:
                if (row.id == ctl::kStatusPanel) {
                    // Both rows stretch with the window. At 725 x 582 the panel is 609 wide at y
                    // 508 and ends at 525, five pixels above the slider, which is 699 wide at y
                    // 530.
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
    // States outside this range give an empty text and never reach PlayerStateLabel.
    if (state < kStateReady || state > kStateSearch) return QString();
    QString text = QString::fromLatin1(PlayerStateLabel(state));
    if (state == kStatePlay || state == kStatePlayReverse) {
        text += QString::asprintf(" x %.1f", speed);
    }
    return text;
}

PollStep EvaluatePoll(uint64_t position, int64_t baseBlock, int sliderMin, int sliderMax, int engineState,
                      int shift) {
    PollStep step;
    // The signed cast comes before the subtraction, so a position ahead of the base gives a
    // negative block instead of a huge one. The base is in whole blocks and is taken off before
    // scaling: block 1003 with base 1000 and shift 1 gives step 1.
    step.block = (int64_t(position / kBlockSize) - baseBlock) >> shift;
    // An end only stops playback that is heading for it. Applied in every state, the rule would
    // pause a file that has just been opened (its position is still in block 0 when the first
    // tick comes early), keep issuing go-to commands while parked, and leave the status line
    // showing a stale state when nothing is open.
    if (engineState == kStatePlay && step.block >= sliderMax) {
        step.kind = PollStep::kParkAtMax;
        return step;
    }
    if (engineState == kStatePlayReverse && step.block <= sliderMin) {
        step.kind = PollStep::kParkAtMin;
        return step;
    }
    step.kind = PollStep::kTrack;
    // While paused the step is still reported, but the slider is left where it is.
    step.moveSlider = engineState != kStatePause;
    return step;
}

// Finds the smallest shift that makes the block count fit an int, the slider's type. A source of
// 2^31 blocks is one too many for shift 0, so it gets shift 1 and 2^30 steps.
int PositionShift(uint64_t size) {
    int shift = 0;
    while (((size / kBlockSize) >> shift) > uint64_t(std::numeric_limits<int>::max())) ++shift;
    return shift;
}

int PositionRangeMax(uint64_t size) {
    if (size <= 1) return 0;
    // The cast can't overflow, because PositionShift has already brought the count into range. A
    // partial last block is dropped, so a source shorter than one block also gives 0.
    return int((size / kBlockSize) >> PositionShift(size));
}

// The offsets are the window's size minus the pointer at the press. Pressed at 720, 578 in a 725 x
// 582 window they are 5, 4, and dragging to 820, 628 asks for 825 x 632. Each axis has its own
// minimum.
QSize GripDragSize(const QPoint& offsets, const QPoint& pointer) {
    return QSize(std::max(kGripMinWidth, offsets.x() + pointer.x()),
                 std::max(kGripMinHeight, offsets.y() + pointer.y()));
}

bool InGrip(const QPoint& point, const QSize& client) {
    // Both tests must hold, so only the bottom right corner counts, including points beyond it.
    return point.x() > client.width() - kGripSize && point.y() > client.height() - kGripSize;
}

QString SourceCaption(const std::string& name) {
    const QString text = QString::fromStdString(name);
    const QFileInfo info(text);
    // The disk is asked, so only an existing file loses its folder; a device or a missing path is
    // shown whole.
    return info.isFile() ? info.fileName() : text;
}

QString CommandLineFile(const QString& commandLine) {
    QString file = commandLine;
    // Every quote goes, not just an enclosing pair, and before the cut, so quotes don't use up the
    // 1023 characters.
    file.remove(QLatin1Char('"'));
    if (file.size() > 1023) file.truncate(1023);
    return file;
}

}  // namespace quillo
