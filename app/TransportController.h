#pragma once
// The player's transport: play, reverse, pause, fast play, steps, speeds, the seeks by time and
// to the ends, and the marks of a span, with their rules.
#include "app/Commands.h"
#include "app/DiskController.h"
#include "app/WindowHost.h"
#include "playback/FilePlayer.h"

namespace quillo {

class TransportController {
public:
    // source: where the marks are kept, for the exports.
    TransportController(FilePlayer& player, SourceValues& source);

    void AddCommands(const AddCommandFn& add);
    // The rules of the transport and mark commands; false for any other command.
    static bool CommandRule(int id, const CommandState& s, CommandStatus* status);

    // Moves by seconds of recording time from the picture on screen (keys and wheel).
    void SeekSeconds(int seconds);

private:
    void OnMark(bool in);
    void OnTogglePlayPause();

    FilePlayer& player_;
    SourceValues& source_;
};

}  // namespace quillo
