/*
 * Ties one display and one sound output to the players that have joined. A mode change reaches the
 * players through EnterMode before the shared output is laid out again, and decoded pictures pass
 * through ShowPicture to the display and then to the observer. Players are held as plain pointers,
 * so each must call Leave before it is destroyed.
 */
#include "playback/PlayOutput.h"

#include <algorithm>

#include "codec/AudioDecoder.h"

namespace quillo {

PlayOutput::PlayOutput(Clock& clock, std::unique_ptr<AudioDevice> audioDevice)
    : clock_(clock), audio_(std::move(audioDevice)) {}

void PlayOutput::SetStatusReport(const StatusReport& report) {
    audio_.SetStatusReport(report);
    display_.SetStatusReport(report);
}

void PlayOutput::Configure(const Rect& rect, int audioFormat, uint32_t sampleRate, int channelCount) {
    // The smallest grid that holds the channels: 5 give 9 slots, 10 give 16, and 1 or fewer give
    // 1.
    split_.store(channelCount > 9 ? 16 : channelCount > 4 ? 9 : channelCount > 1 ? 4 : 1);
    display_.EnableAccelerated(false);
    AudioDecoder::DeriveWaveFormat(audioFormat, sampleRate, waveFormat_);
    audio_.Open(waveFormat_);
    display_.Create(rect);
}

bool PlayOutput::SetMode(EngineMode mode, int split) {
    // Refused before any player is told, so a wrong mode changes nothing.
    if (mode != EngineMode::kPlayer && mode != EngineMode::kNetwork) return false;
    // The ring is played from the players' threads: they are done with it before the device
    // is opened again.
    for (User* user : users_) user->EnterMode(mode);
    audio_.Open(waveFormat_);
    if (mode == EngineMode::kPlayer) {
        if (split >= 1 && split <= 16) split_.store(split);  // -1 keeps it
        display_.SetSlotCount(split_.load());
        display_.SetOsdOn(true);
    } else {
        display_.SetSlotCount(1);
        display_.SetOsdOn(false);  // the DVR writes its own text into live pictures
    }
    display_.ClearAndRedraw();
    mode_.store(mode);
    return true;
}

void PlayOutput::Join(User& user) {
    // A second Join adds no entry, so a player is told once per round.
    if (std::find(users_.begin(), users_.end(), &user) == users_.end()) users_.push_back(&user);
}

void PlayOutput::Leave(User& user) { users_.erase(std::remove(users_.begin(), users_.end(), &user), users_.end()); }

void PlayOutput::Claim(User& user) {
    for (User* other : users_) {
        // The claiming player is skipped, since GiveWay would end its own thread.
        if (other != &user) other->GiveWay();
    }
}

void PlayOutput::StopPlayers() {
    for (User* user : users_) user->GiveWay();
}

void PlayOutput::SetMute(bool mute) {
    mute_.store(mute);
    audio_.Mute(mute);
}

void PlayOutput::SetPresentObserver(PresentObserver observer, void* context) {
    observer_ = observer;
    observerContext_ = context;
}

void PlayOutput::ShowPicture(int channel, const SystemTime& time, const uint8_t* yuv, int width, int height) {
    display_.ShowPicture(channel, time, yuv, width, height);
    if (observer_) observer_(observerContext_, channel, clock_.NowMs(), yuv);
}

}  // namespace quillo
