#pragma once
// Command ids of the main window (the numbers its menu, buttons and accelerators share) and the
// update rules that decide whether a command is enabled or checked. The rules look only at a
// snapshot of the window's and the players' state, so they can be evaluated without a running
// player.
#include <cstdint>
#include <string>

#include "playback/PlayerState.h"

namespace quillo {

namespace cmd {
// Shared by both modes.
constexpr int kAbout = 16;
constexpr int kSnapshot = 1253;
constexpr int kMinimise = 1672;
constexpr int kCloseWindow = 1674;
constexpr int kAppButton = 1676;
constexpr int kSplit1 = 1694;
constexpr int kShowTime = 32774;
constexpr int kFullScreen = 32775;
constexpr int kOpenFile = 32776;
constexpr int kExit = 32777;
constexpr int kVolumeUp = 32785;
constexpr int kVolumeDown = 32786;
constexpr int kMute = 32787;
constexpr int kPlay = 32788;
constexpr int kPause = 32789;
constexpr int kFastForward = 32790;
constexpr int kFastRewind = 32791;
constexpr int kNextFrame = 32792;
constexpr int kPrevFrame = 32793;
constexpr int kSplit4 = 32796;
constexpr int kSplit9 = 32797;
constexpr int kOptions = 32800;
constexpr int kPlayReverse = 32804;
constexpr int kAlwaysOnTop = 32805;
constexpr int kSize640x448 = 32807;
constexpr int kSize640x544 = 32808;
constexpr int kMaximise = 32809;
constexpr int kClose = 32815;
constexpr int kSpeedUp = 32817;
constexpr int kSpeedDown = 32818;
constexpr int kSpeedNormal = 32819;
constexpr int kOpenDisk = 32820;
constexpr int kMarkIn = 32867;
constexpr int kMarkOut = 32868;
constexpr int kTvfExport = 32869;
constexpr int kAviExport = 32871;
constexpr int kEventList = 32883;
constexpr int kTimeSearch = 32884;
constexpr int kInterval = 32885;

// DVR network client.
constexpr int kConnect = 32846;
constexpr int kDvrPause = 32848;
constexpr int kDvrRewind = 32849;
constexpr int kDvrPlay = 32850;
constexpr int kDvrFastForward = 32851;
constexpr int kDvrStop = 32852;
constexpr int kDvrRecord = 32853;
constexpr int kDvrSplit = 32854;
constexpr int kChannel1 = 32855;  // ... kChannel1 + 3
constexpr int kDvrMenu = 32859;
constexpr int kDvrUp = 32860;
constexpr int kDvrDown = 32861;
constexpr int kDvrSelect = 32862;
constexpr int kPlayerMode = 32863;
constexpr int kNetViewerMode = 32864;
constexpr int kNetworkOptions = 32865;
constexpr int kStartLocalRecording = 32873;
constexpr int kStopLocalRecording = 32874;
constexpr int kChannel5 = 32876;  // ... kChannel5 + 4
constexpr int kSequence = 32881;
constexpr int kNetSplit4 = 32882;

// Keys a modern player has beyond the resource's accelerators; ids outside the resource's range.
constexpr int kTogglePlayPause = 40001;
constexpr int kSeekBack10 = 40002;
constexpr int kSeekForward10 = 40003;
constexpr int kSeekBack60 = 40004;
constexpr int kSeekForward60 = 40005;
constexpr int kGoToStart = 40006;
constexpr int kGoToEnd = 40007;
// Sixteen camera slots a page (the resource stops at nine).
constexpr int kSplit16 = 40008;
// The key list over the video (? and F1).
constexpr int kKeyList = 40009;
}  // namespace cmd

// Player states as the player thread reports them.

// A TVF export span must stay below this many bytes (1625 × 4 MiB).
constexpr uint64_t kTvfExportSpanLimit = 6'815'744'000ull;

// What the update rules look at.
struct CommandState {
    bool sourceOpen = false;
    int engineState = kStateReady;
    bool muted = false;
    bool showTime = true;
    bool alwaysOnTop = false;
    bool fullScreen = false;
    int videoWidth = 640;
    int videoHeight = 448;
    bool diskSource = false;
    uint64_t markIn = 0;
    uint64_t markOut = 0;
    // The live view.
    EngineMode engineMode = EngineMode::kPlayer;
    bool networkRunning = false;  // the live view's thread runs a connection
    bool loggedIn = false;
    bool recording = false;       // a local recording runs
};

struct CommandStatus {
    bool enabled = true;
    bool checked = false;
};


// The update rule of a command; commands without a rule are enabled and unchecked.
CommandStatus EvaluateCommand(int id, const CommandState& s);

// When TVF export is allowed: paused on an open source with a positive span
// shorter than the limit.
bool TvfExportSpanAllowed(const CommandState& s);

// The DVR remote-control key a command sends; 0 for a command that sends none.
int DvrKeyCode(int id);
// The update rules of the live view's commands (connect, keys, recording, modes, options);
// false for any other command.
bool NetworkCommandStatus(int id, const CommandState& s, CommandStatus* status);
// The string id of the message that tells the user why a session ended by itself, chosen from
// the session's last error text: a refused password, too many connections, no answer, or any
// other network failure.
int SessionEndedMessageId(const std::string& lastError);

// Volume commands move the volume slider by 1000 within its range.
constexpr int kVolumeMin = 100;
constexpr int kVolumeMax = 60000;
constexpr int kVolumeStep = 1000;
int VolumeUpValue(int sliderPosition);
int VolumeDownValue(int sliderPosition);

}  // namespace quillo
