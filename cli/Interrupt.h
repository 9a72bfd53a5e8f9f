#pragma once
// SIGINT and SIGTERM end a command in order: the first one sets a flag that
// the frame source's scans and the commands' loops check, so the command stops
// at the next frame, completes or removes the file it is writing, flushes what
// it printed and exits with 128 + the signal (130, 143). A second signal ends
// the process at once, removing temporary files first.
#include <atomic>

namespace quillo::cli {

void InstallInterruptHandlers();
// The signal that asked the command to stop, 0 when none did.
int InterruptSignal();
const std::atomic<bool>& InterruptFlag();
// 128 + the signal.
int InterruptExitCode();
// For a command whose normal end is a signal (a recording until stopped): the
// first signal still stops it in order, but its own status stands. A second
// signal ends it at once as for any command.
void TakeInterruptAsEnd();
bool InterruptTakenAsEnd();

}  // namespace quillo::cli
