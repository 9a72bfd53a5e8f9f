#include "platform/WorkerThread.h"

#include <pthread.h>
#include <sched.h>

#include <system_error>

namespace quillo {

WorkerThread::WorkerThread() : stopEvent_(false) {}

WorkerThread::~WorkerThread() {
    // A derived class must stop its thread before its own members go; this only
    // guards against a thread outliving the base.
    if (thread_.joinable()) {
        stopFlag_.store(true);
        stopEvent_.Set();
        thread_.join();
    }
}

bool WorkerThread::Start(ThreadPriority priority) {
    if (thread_.joinable()) return false;
    stopEvent_.Reset();
    stopFlag_.store(false);
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        return false;
    }
    if (priority == ThreadPriority::AboveNormal) {
        // Best effort: unprivileged processes may not raise priority, which is fine.
        sched_param param{};
        param.sched_priority = 0;
        pthread_setschedparam(thread_.native_handle(), SCHED_OTHER, &param);
    }
    return true;
}

bool WorkerThread::Stop() {
    stopFlag_.store(true);
    stopEvent_.Set();
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();
        } else {
            thread_.join();
        }
    }
    return true;
}

}  // namespace quillo
