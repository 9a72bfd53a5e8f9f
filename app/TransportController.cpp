/*
 * Ties the transport commands to the player. AddCommands hands each command's id, text and action
 * to the caller's function, and CommandRule later decides from the current state whether a command
 * is enabled. Seeks by seconds go through the picture index, while marks are written into the
 * source values shared with the owner.
 */
#include "app/TransportController.h"

#include <algorithm>

#include "app/Language.h"
#include "res/strings_main.h"
#include "stream/StreamBlock.h"

namespace quillo {

namespace {

// The speed and mark commands are not listed, so CommandRule treats them separately.
bool IsTransport(int id) {
    switch (id) {
        case cmd::kPlay:
        case cmd::kPlayReverse:
        case cmd::kPause:
        case cmd::kFastForward:
        case cmd::kFastRewind:
        case cmd::kNextFrame:
        case cmd::kPrevFrame:
        case cmd::kTogglePlayPause:
        case cmd::kSeekBack10:
        case cmd::kSeekForward10:
        case cmd::kSeekBack60:
        case cmd::kSeekForward60:
        case cmd::kGoToStart:
        case cmd::kGoToEnd:
            return true;
        default:
            return false;
    }
}

}  // namespace

TransportController::TransportController(FilePlayer& player, SourceValues& source)
    : player_(player), source_(source) {}

// The actions hold references to the player and to this controller, so both must outlive the
// registered commands.
void TransportController::AddCommands(const AddCommandFn& add) {
    FilePlayer& e = player_;
    add(cmd::kPlay, Tr(strings::kMenuPlay), [&e] { e.PlayForward(1.0); });
    add(cmd::kPlayReverse, Tr(strings::kMenuPlayReverse), [&e] { e.PlayReverse(1.0); });
    add(cmd::kPause, Tr(strings::kMenuPause), [&e] { e.Pause(); });
    add(cmd::kFastForward, Tr(strings::kMenuFastForward), [&e] { e.FastForward(); });
    add(cmd::kFastRewind, Tr(strings::kMenuFastRewind), [&e] { e.FastReverse(); });
    add(cmd::kNextFrame, Tr(strings::kMenuNextFrame), [&e] { e.StepForward(); });
    add(cmd::kPrevFrame, Tr(strings::kMenuPrevFrame), [&e] { e.StepBackward(); });
    add(cmd::kSpeedNormal, Tr(strings::kMenuSpeedNormal), [&e] { e.SetSpeed(1.0); });
    add(cmd::kSpeedUp, Tr(strings::kMenuSpeedUp), [&e] { e.SetSpeed(e.GetSpeed() + 0.1); });
    add(cmd::kSpeedDown, Tr(strings::kMenuSpeedDown), [&e] { e.SetSpeed(e.GetSpeed() - 0.1); });
    add(cmd::kMarkIn, Tr(strings::kMenuMarkIn), [this] { OnMark(true); });
    add(cmd::kMarkOut, Tr(strings::kMenuMarkOut), [this] { OnMark(false); });
    add(cmd::kTogglePlayPause, Tr(strings::kMenuPlayPause), [this] { OnTogglePlayPause(); });
    add(cmd::kSeekBack10, Tr(strings::kMenuSeekBack10), [this] { SeekSeconds(-10); });
    add(cmd::kSeekForward10, Tr(strings::kMenuSeekForward10), [this] { SeekSeconds(10); });
    add(cmd::kSeekBack60, Tr(strings::kMenuSeekBack60), [this] { SeekSeconds(-60); });
    add(cmd::kSeekForward60, Tr(strings::kMenuSeekForward60), [this] { SeekSeconds(60); });
    add(cmd::kGoToStart, Tr(strings::kMenuGoToStart), [&e] { e.GoTo(0); });
    // A position at or past the end shows the last pictures.
    add(cmd::kGoToEnd, Tr(strings::kMenuGoToEnd), [&e] { e.GoTo(e.GetSize()); });
}

// True means the status was decided here; on false it is left untouched for the caller. Marks need
// an open source and a paused player.
bool TransportController::CommandRule(int id, const CommandState& s, CommandStatus* status) {
    if (IsTransport(id)) {
        status->enabled = s.engineState != kStateReady;
        return true;
    }
    if (id == cmd::kMarkIn || id == cmd::kMarkOut) {
        status->enabled = s.sourceOpen && s.engineState == kStatePause;
        return true;
    }
    return false;
}

void TransportController::SeekSeconds(int seconds) {
    if (!player_.IsSourceOpen()) return;
    SystemTime now{};
    if (!player_.GetFrameTime(now) || now.year == 0) return;
    // Seeks by recorded time, not by file size. The sum is signed and 64 bits wide, so at block
    // time 4 a step of -10 gives -6, which is raised to 0 below instead of wrapping to a huge
    // unsigned time.
    const int64_t target = int64_t(SystemTimeToBlockTime(now)) + seconds;
    size_t index = 0;
    if (!player_.Index().ShownAtTime(uint32_t(std::max<int64_t>(0, target)), index)) return;
    player_.GoTo(player_.Index().At(index).position);
}

// The conditional yields the field itself, so the assignment writes to whichever mark was chosen.
void TransportController::OnMark(bool in) { (in ? source_.markIn : source_.markOut) = player_.GetPosition(); }

void TransportController::OnTogglePlayPause() {
    const int s = player_.GetState();
    if (s == kStatePlay || s == kStatePlayReverse) {
        player_.Pause();
    } else {
        // Playing always resumes forward at normal speed, even if the pause interrupted reverse
        // play.
        player_.PlayForward(1.0);
    }
}

}  // namespace quillo
