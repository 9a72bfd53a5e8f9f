// The player thread over arbitrary recordings: the player plays the bytes as a
// TVF file on a hand-driven clock and the null sound device, forwards to the
// end, then steps back and forth, and must come to rest in pause each time.
// Everything it reads, decodes, converts and presents stays in its buffers
// (ASan), and a recording never keeps it from pausing (a hang is a timeout).
// One player serves every input, closed and opened again as the viewer does.
//
// Input: byte 0 codec type (mod 7), byte 1 sound format (mod 6, plus 1),
// byte 2 layout flags (bit 0 one slot instead of four), then the file.
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "FuzzSupport.h"
#include "codec/AudioDecoder.h"
#include "codec/DemoScene.h"
#include "codec/VideoEncoder.h"
#include "platform/AudioDevice.h"
#include "platform/Clock.h"
#include "playback/FilePlayer.h"
#include "playback/PlayOutput.h"
#include "stream/StreamBuilder.h"

using namespace quillo;
using quillo::fuzz::InputReader;

namespace {

// The manual clock makes the thread run flat out. Time is also pushed on from
// here: garbage block headers ask for up to 127 picture intervals between
// pictures, which the thread's own 1 ms sleeps would take thousands of turns
// to cover. A recording that keeps the player from pausing is a hang for
// libFuzzer's -timeout to judge, not for a wall-clock bound of ours.
void WaitForPause(FilePlayer& player, ManualClock& clock) {
    const uint64_t sleeps = clock.SleepCount();
    // Short sleeps rather than a spin: the machine's other cores are the player's.
    while (clock.SleepCount() < sleeps + 12) std::this_thread::sleep_for(std::chrono::microseconds(10));
    while (player.GetState() != kStatePause) {
        clock.Advance(25);
        std::this_thread::sleep_for(std::chrono::microseconds(10));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetMessages(&quillo::fuzz::Quiet());
    quillo::fuzz::WriteSeedsIfAsked([](auto write) {
        VideoEncoder enc;
        std::vector<uint8_t> out(VideoEncoder::kMaxFrameBytes);
        for (int codec : {6, 0, 5, 2}) {
            DemoScene scene(640, 224, 3);
            std::vector<uint8_t> a(scene.PictureBytes()), recon(scene.PictureBytes());
            StreamBuilder sb(codec == 6);
            sb.SetBlockFields(1285750800u, 1, 1);
            for (int k = 0; k < 4; ++k) {
                scene.Draw(k % 2, 200 * k, "12:00:00", a.data());
                PictureParams p;
                p.codecType = codec;
                p.channel = codec == 2 ? 0 : k % 2;
                p.quantiser = 12;
                p.key = k < 2;
                p.previousYuv = p.key ? nullptr : recon.data();
                p.reconstruction = recon.data();
                p.twoChannel = codec == 5;
                p.secondChannel = 1;
                const int n = enc.Encode(p, a.data(), 640, 224, out.data(), out.size());
                if (n > 0) sb.Append(out.data(), size_t(n));
                std::vector<uint8_t> sound(400, uint8_t(0x80 + k));
                sb.AddAudioFrame(k % 2, sound.data(), sound.size());
            }
            sb.AddFrame(kKindKeyPicture, std::vector<uint8_t>(8, 0));
            sb.Finish(0);
            std::vector<uint8_t> seed = {static_cast<uint8_t>(codec), 0, 0};
            seed.insert(seed.end(), sb.Data().begin(), sb.Data().end());
            write("recording" + std::to_string(codec), seed);
        }
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static quillo::fuzz::ScratchFile file("player");
    InputReader in(data, size);
    const int codec = in.Byte() % 7;
    const int sound = in.Byte() % 6 + 1;
    const uint8_t layout = in.Byte();
    if (in.RestSize() < kBlockSize || !file.Write(in.Rest(), in.RestSize())) return 0;

    // One output and one player for every input, as the viewer keeps them for
    // every recording it opens, on a display of a quarter of the viewer's:
    // opening, playing and closing are what is explored, and new buffers cost
    // more than playing most inputs.
    static ManualClock clock;
    static PlayOutput output(clock, std::make_unique<NullAudioDevice>(clock));
    static FilePlayer player(output);
    player.Close();
    output.Configure(Rect{0, 0, 320, 224}, sound, 16000, 4);
    player.Configure(codec, sound, 16000, 2);
    output.SetMode(EngineMode::kPlayer, -1);
    output.Display().SetLayout(layout & 1 ? 1 : output.GetSplit(), 0);
    FUZZ_CHECK(player.OpenSource(file.Path(), SourceKind::kFile));
    WaitForPause(player, clock);
    player.StepBackward();
    WaitForPause(player, clock);
    player.GoTo(player.GetSize() / 2);
    WaitForPause(player, clock);
    player.StepForward();
    WaitForPause(player, clock);
    player.Close();
    return 0;
}
