#include "playback/PlayerState.h"

namespace quillo {

// Looks up a state's label by its number, so the table must keep the enum's order.
const char* PlayerStateLabel(int state) {
    static const char* const kLabels[] = {"READY", "STOP", "PLAY", "PLAY", "STEPF", "STEPR", "PAUSE", "SEARCH"};
    return state >= kStateReady && state <= kStateSearch ? kLabels[state] : "";
}

}  // namespace quillo
