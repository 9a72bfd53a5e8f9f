/*
 * Routes user messages through one swappable process-wide sink, with stderr as the fallback and a
 * mutex-guarded recorder as the alternative.
 */
#include "platform/UserMessages.h"

#include <atomic>
#include <cstdio>

namespace quillo {

void StderrMessages::Show(const std::string& text, const std::string& caption) {
    if (caption.empty()) {
        std::fprintf(stderr, "%s\n", text.c_str());
    } else {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    }
}

void RecordingMessages::Show(const std::string& text, const std::string&) {
    std::lock_guard<std::mutex> lock(mutex_);
    texts_.push_back(text);
}

std::vector<std::string> RecordingMessages::Texts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // The copy is made under the lock, so the caller can walk it while Show adds more.
    return texts_;
}

void RecordingMessages::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    texts_.clear();
}

namespace {
StderrMessages g_stderrSink;
std::atomic<UserMessages*> g_sink{&g_stderrSink};
}  // namespace

UserMessages& Messages() { return *g_sink.load(); }

UserMessages* SetMessages(UserMessages* sink) {
    // Null brings back the stderr sink. The pointer is not owned: a sink must outlive its
    // installation and calls still running on it.
    return g_sink.exchange(sink ? sink : &g_stderrSink);
}

}  // namespace quillo
