#pragma once
// Hands work from any thread to the GLib main loop, run there in the order it
// was posted. The install's events and its answer travel this way, so the
// page always sees every event before the answer.

#include <deque>
#include <functional>
#include <mutex>

namespace installer::shell {

class MainQueue {
public:
    MainQueue() = default;
    MainQueue(const MainQueue&) = delete;
    MainQueue& operator=(const MainQueue&) = delete;
    ~MainQueue();

    void post(std::function<void()> task);

private:
    static int drain(void* self);

    std::mutex lock_;
    std::deque<std::function<void()>> tasks_;
    unsigned source_ = 0;  // the pending idle source, 0 when none
};

}  // namespace installer::shell
