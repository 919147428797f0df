#include "main_queue.hpp"

#include <glib.h>

namespace installer::shell {

MainQueue::~MainQueue() {
    std::lock_guard guard(lock_);
    if (source_ != 0) g_source_remove(source_);
}

void MainQueue::post(std::function<void()> task) {
    std::lock_guard guard(lock_);
    tasks_.push_back(std::move(task));
    if (source_ == 0) source_ = g_idle_add_full(G_PRIORITY_DEFAULT, &MainQueue::drain, this, nullptr);
}

int MainQueue::drain(void* self) {
    auto* queue = static_cast<MainQueue*>(self);
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard guard(queue->lock_);
        batch.swap(queue->tasks_);
        queue->source_ = 0;
    }
    // Work posted while this batch runs gets a new source, dispatched after this one returns.
    for (auto& task : batch) task();
    return G_SOURCE_REMOVE;
}

}  // namespace installer::shell
