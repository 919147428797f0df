#pragma once
// Runs work off the window's thread, one task after another in the order posted, on a thread
// of its own that starts with the first task. Commands that may take long (the free space of
// each file system, the sizes of a payload being walked, the loading of a manifest with the
// repair of an install cut short) run here, so the window never waits for them; their answers
// go back through the main queue.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace installer::shell {

class Worker {
public:
    Worker() = default;
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    // Waits for the task under way; tasks not started yet are dropped.
    ~Worker();

    void post(std::function<void()> task);

private:
    void run();

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace installer::shell
