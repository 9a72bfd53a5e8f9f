#pragma once
// Base of every object that owns one worker thread.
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

    // 0 while a thread runs; otherwise resets the stop event, starts Run and returns 1
    // (or the system's error code when no thread could be created).
    int Start(ThreadPriority priority = ThreadPriority::Normal);
    // Signals the stop event and waits, without time-out, for the thread to end. Returns 1.
    int Stop();
    bool IsRunning() const { return thread_.joinable(); }

protected:
    virtual void Run() = 0;
    // Thread bodies check this on every turn of their loop.
    bool StopRequested() const { return stopEvent_.IsSet(); }
    const ManualResetEvent& StopEvent() const { return stopEvent_; }

private:
    std::thread thread_;
    ManualResetEvent stopEvent_;
};

}  // namespace quillo
