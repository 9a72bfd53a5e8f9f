#pragma once
// The player's states and the viewer's modes, as the main window shows and
// polls them. Kept apart from the players so that code which only shows a
// state (the status line, the command rules) need not see them.

namespace quillo {

enum PlayerState : int {
    kStateReady = 0,
    kStateStop = 1,  // never entered by the player
    kStatePlay = 2,
    kStatePlayReverse = 3,
    kStateStepForward = 4,
    kStateStepBackward = 5,
    kStatePause = 6,
    kStateSearch = 7,
};

// "READY", "STOP", "PLAY", "PLAY", "STEPF", "STEPR", "PAUSE", "SEARCH"; "" outside 0..7.
const char* PlayerStateLabel(int state);

// What the main window shows: recordings, or a DVR's live view.
enum class EngineMode { kPlayer = 1, kNetwork = 2 };

// What a recording is read from.
enum class SourceKind {
    kFile = 0,  // a TVF file
    kDisk = 1,  // a DVR disk or a copy of one
};

}  // namespace quillo
