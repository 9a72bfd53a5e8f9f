#pragma once
// How the core tells its owner what went wrong. It never shows anything itself: the viewer
// turns a report into a message box, the command-line tool into a line on stderr, tests record.
//
// A call that can fail returns bool (or a result enum where there are several outcomes); why it
// failed is what the object answers afterwards. A fault met inside longer work — a device that
// will not open, a buffer that cannot be had, the display's hardware test — is reported as it
// happens, as a Status, to the StatusReport its owner set. The text is the one the user is
// shown, in the system's own words where it has them.
#include <functional>
#include <mutex>
#include <string>

namespace quillo {

enum class StatusCode {
    kOk,
    kOpenFailed,          // a recording or disk that opened gives no size
    kOutOfMemory,         // a buffer the work needs cannot be had
    kUnknownFormat,       // a format name the decoders do not know
    kSoundDeviceFailed,   // the sound device would not open, prepare or play
    kHardwareTestFailed,  // the accelerated display failed its one-time test
};

struct Status {
    StatusCode code = StatusCode::kOk;
    std::string text;
    std::string caption;  // the title the system gives the message, if any
    bool Ok() const { return code == StatusCode::kOk; }
};

// Called on the thread that met the fault; a receiver on another thread takes it over.
using StatusReport = std::function<void(const Status& status)>;

// The report an object was given, callable from any of its threads.
class StatusReporter {
public:
    void Set(StatusReport report) {
        std::lock_guard<std::mutex> lock(mutex_);
        report_ = std::move(report);
    }
    void operator()(StatusCode code, const std::string& text, const std::string& caption = {}) const {
        StatusReport report;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            report = report_;
        }
        if (report) report(Status{code, text, caption});
    }

private:
    mutable std::mutex mutex_;
    StatusReport report_;
};

}  // namespace quillo
