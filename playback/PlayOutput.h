#pragma once
// What the viewer sees and hears: the display and the sound output, fed by one player at a
// time. The main window owns it and hands it to both players (FilePlayer, LiveView); a player
// about to start claims it, and the other gives way first, so that two threads never draw or
// play at once.
//
// All timing goes through the Clock given at construction, so tests run the players on a
// ManualClock (with a NullAudioDevice on the same clock).
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Clock.h"
#include "platform/Status.h"
#include "platform/WaveFormat.h"
#include "playback/AudioOutput.h"
#include "playback/DisplayWindow.h"
#include "playback/PlayerState.h"

namespace quillo {

class PlayOutput {
public:
    // One of the players that feed the output; it joins at its construction and leaves at its end.
    class User {
    public:
        // Another player is about to start: this one's thread ends before it returns.
        virtual void GiveWay() = 0;
        // The output is laid out for `mode`: the player ends or resets what the mode asks of it.
        virtual void EnterMode(EngineMode mode) = 0;

    protected:
        ~User() = default;
    };

    // clock: every tick and sleep of the players. audioDevice: what plays the sound ring (SDL
    // when none is given).
    explicit PlayOutput(Clock& clock = RealClock::Instance(), std::unique_ptr<AudioDevice> audioDevice = nullptr);
    PlayOutput(const PlayOutput&) = delete;
    PlayOutput& operator=(const PlayOutput&) = delete;

    // Where the display and the sound report their faults; set before use, on the owner's thread.
    void SetStatusReport(const StatusReport& report);
    // rect: the display's client area (the view owns the real window). The sound is opened for
    // the recorded format; the split follows the channel count.
    void Configure(const Rect& rect, int audioFormat, uint32_t sampleRate, int channelCount);
    // Lays the display and the sound out for a mode, once each player has done what the mode
    // asks of it (a live view ends with player mode; a recording stops being played). False
    // for a mode that is neither; split 1, 4, 9 or 16, or -1 to keep the current one.
    bool SetMode(EngineMode mode, int split);
    EngineMode GetMode() const { return mode_.load(); }
    int GetSplit() const { return split_.load(); }

    void Join(User& user);
    void Leave(User& user);
    // The player about to start: every other one gives way first. On the owner's thread.
    void Claim(User& user);
    // Every player's thread ends (a live view's connection with it).
    void StopPlayers();

    // Layout, OSD, logo, snapshots and the volume are set up here; the players only feed them.
    DisplayWindow& Display() { return display_; }
    const DisplayWindow& Display() const { return display_; }
    AudioOutput& Audio() { return audio_; }
    const AudioOutput& Audio() const { return audio_; }
    Clock& GetClock() const { return clock_; }
    // The clock behind the players' times.
    uint32_t NowMs() const { return clock_.NowMs(); }

    // The user's mute. The file player also mutes on its own for the pages that carry no
    // sound, so the output's own mute (Audio().IsMuted()) can differ from it.
    void SetMute(bool mute);
    bool GetMute() const { return mute_.load(); }

    // Observation for tests and the benchmarks: called on the feeding thread after every picture
    // handed to the display (channel, clock tick, the YUV handed over).
    using PresentObserver = void (*)(void* context, int channel, uint32_t tick, const uint8_t* picture);
    void SetPresentObserver(PresentObserver observer, void* context);
    // A decoded picture to its slot (and the observer).
    void ShowPicture(int channel, const SystemTime& time, const uint8_t* yuv, int width, int height);

private:
    Clock& clock_;
    AudioOutput audio_;
    DisplayWindow display_;
    WaveFormat waveFormat_{};
    std::atomic<EngineMode> mode_{EngineMode::kNetwork};
    std::atomic<int> split_{4};
    std::atomic<bool> mute_{true};
    std::vector<User*> users_;
    PresentObserver observer_ = nullptr;
    void* observerContext_ = nullptr;
};

}  // namespace quillo
