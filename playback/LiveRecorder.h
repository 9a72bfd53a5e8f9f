#pragma once
// Where the live view hands every frame it received while a local recording
// runs. The writer itself (StreamRecorder) sits with the other writers, a
// floor above the players; whoever owns the live side attaches one.
//
// The live thread writes; the window's thread may stop the recording at any
// time, so an implementation takes care of both running at once.
#include <cstddef>
#include <cstdint>

namespace quillo {

class LiveRecorder {
public:
    virtual ~LiveRecorder() = default;
    virtual bool IsRecording() const = 0;
    // The recording ended by itself because its file could not be written.
    virtual bool Failed() const = 0;
    // One video frame as received, start code first; the header may be rewritten in place.
    virtual bool WriteVideo(uint8_t* frame, size_t length) = 0;
    // One sound frame's samples, plain unsigned 8-bit.
    virtual bool WriteAudio(const uint8_t* samples, size_t length) = 0;
    // Completes the file; false when that failed or nothing was recording.
    virtual bool Stop() = 0;
};

}  // namespace quillo
