#pragma once
// The recordings the hardening tests feed to the tool and the player: a demo
// recording made by `quillo synth`, damaged copies of it and foreign files.
#include <string>

#include "common/testutil.h"

namespace quillo::test {

// Writes into dir:
//   good.tvf            3 s, 2 camera channels, sound on audio channels 0 and 1
//   empty.tvf, pipe     an empty file and a named pipe nobody writes to
//   random.bin          64 KiB of random bytes
//   startcodes.bin      64 KiB of random bytes full of frame start codes
//   truncated.tvf       good.tvf cut off in the middle of a block and of a frame
//   truncated.img       the same as a DVR disk image (byte pairs exchanged, not whole sectors)
//   before-corrupt.tvf  good.tvf up to its middle block
//   corrupt.tvf         good.tvf with its middle block replaced by random bytes
//   late.tvf            good.tvf with every block time 2^31 or more
//   late-one-block.tvf  good.tvf with the middle block's time 2^32 - 1
//   big-sound.tvf       good.tvf followed by sound frames of 20,000, 4,097 and more than
//                       131,072 samples (longer than any buffer of the player)
// Returns "" or what went wrong.
std::string MakeDamagedRecordings(const TempDir& dir);

}  // namespace quillo::test
