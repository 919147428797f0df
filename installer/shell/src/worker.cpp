/*
 * Keeps posted tasks in a mutex-guarded queue drained by one thread, started on the first post and
 * woken through the condition variable.
 */
#include "worker.hpp"

namespace installer::shell {

Worker::~Worker() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
        tasks_.clear();
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void Worker::post(std::function<void()> task) {
    {
        std::lock_guard guard(lock_);
        tasks_.push_back(std::move(task));
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    wake_.notify_one();
}

void Worker::run() {
    std::unique_lock guard(lock_);
    for (;;) {
        wake_.wait(guard, [this] { return stopping_ || !tasks_.empty(); });
        if (stopping_) return;
        std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        // Unlocked while a task runs, so posts from any thread, the task included, do not block.
        guard.unlock();
        task();
        guard.lock();
    }
}

}  // namespace installer::shell
