#pragma once
// Base of every object that owns one worker thread.
#include <atomic>
#include <thread>

#include "platform/Events.h"

namespace quillo {

enum class ThreadPriority { Normal, AboveNormal };

class WorkerThread {
public:
    WorkerThread();
    virtual ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Resets the stop event and starts Run. False while a thread runs already,
    // or when the system could not create one.
    bool Start(ThreadPriority priority = ThreadPriority::Normal);
    // Signals the stop event and waits, without time-out, for the thread to
    // end. Always true: once it returns no thread runs.
    bool Stop();
    bool IsRunning() const { return thread_.joinable(); }

protected:
    virtual void Run() = 0;
    // Thread bodies check this on every turn of their loop.
    bool StopRequested() const { return stopEvent_.IsSet(); }
    const ManualResetEvent& StopEvent() const { return stopEvent_; }
    // Set together with the stop event, for loops too tight to take the event's
    // lock on every turn (a frame source's scan).
    const std::atomic<bool>& StopFlag() const { return stopFlag_; }

private:
    std::thread thread_;
    ManualResetEvent stopEvent_;
    std::atomic<bool> stopFlag_{false};
};

}  // namespace quillo
