/*
 * Measures each payload source with dir_size on a background thread, so that later size questions
 * are answered from a cache instead of walking the disk again. start stops any earlier walk, then
 * under lock_ records the base, bumps generation_, clears sizes_ and lists the distinct sources in
 * pending_ before launching walker_. walk stores each figure in sizes_, drops its source from
 * pending_ and wakes walked_. size_of waits while its source is pending, otherwise walks it itself
 * outside the lock, keeping the figure only if no later start came meanwhile. With test hooks
 * built in, every walk first calls the hook.
 */
#include "installer/sizes.hpp"

#include <algorithm>

#include "installer/paths.hpp"
#ifdef INSTALLER_TEST_HOOKS
#include "installer/test_hooks.hpp"
#endif

namespace installer {
namespace fs = std::filesystem;

namespace {

#ifdef INSTALLER_TEST_HOOKS
// Guards walk_hook, which a test thread may replace while the walker or an asking thread calls it.
std::mutex hook_lock;
WalkHook walk_hook;
#endif

// Both the walker and size_of's own walk pass through here, so the hook sees every walk, on
// whichever thread it runs.
std::uint64_t walk_one(const fs::path& path, const std::atomic<bool>& stopping) {
#ifdef INSTALLER_TEST_HOOKS
    {
        std::lock_guard guard(hook_lock);
        if (walk_hook) walk_hook(path);
    }
#endif
    return dir_size(path, stopping);
}

}  // namespace

#ifdef INSTALLER_TEST_HOOKS
void set_walk_hook(WalkHook hook) {
    std::lock_guard guard(hook_lock);
    walk_hook = std::move(hook);
}
#endif

PayloadSizes::~PayloadSizes() { stop(); }

// The flag is cleared again after the join so that the next start's walker is not stopped at once;
// joinable skips the join when no walker ever ran.
void PayloadSizes::stop() {
    stopping_ = true;
    if (walker_.joinable()) walker_.join();
    stopping_ = false;
}

void PayloadSizes::start(const fs::path& base, const std::vector<std::string>& sources) {
    // The old walker must be joined before sizes_ and pending_ are reset, or it could store a
    // figure of the old base in the new cache.
    stop();
    std::vector<std::string> list;
    {
        std::lock_guard guard(lock_);
        base_ = base;
        // Lets a size_of that began its own walk before this start tell that its figure belongs to
        // the previous payload.
        ++generation_;
        sizes_.clear();
        // In the manifest's order, so that the first options shown are ready first.
        pending_.clear();
        // Duplicates are dropped: sources [a, b, a] become pending [a, b], so each is walked once.
        for (const auto& s : sources) {
            if (std::find(pending_.begin(), pending_.end(), s) == pending_.end()) pending_.push_back(s);
        }
        // The walker works on its own copy, since pending_ shrinks as figures arrive.
        list = pending_;
    }
    walker_ = std::thread([this, base, list = std::move(list)] { walk(base, list); });
}

void PayloadSizes::walk(fs::path base, std::vector<std::string> sources) {
    for (const auto& source : sources) {
        if (stopping_) break;
        const std::uint64_t size = walk_one(base / source, stopping_);
        // A walk during which a stop was asked is never stored.
        if (stopping_) break;
        std::lock_guard guard(lock_);
        sizes_[source] = size;
        // Only this thread removes entries between resets, and start joins it before resetting, so
        // the source is still in pending_ and find cannot return end().
        pending_.erase(std::find(pending_.begin(), pending_.end(), source));
        walked_.notify_all();
    }
    if (!stopping_) return;
    // Whoever still waits for a figure walks it itself.
    std::lock_guard guard(lock_);
    // An empty pending_ makes each waiting size_of break out of its loop.
    pending_.clear();
    walked_.notify_all();
}

std::uint64_t PayloadSizes::size_of(const std::string& source) {
    std::unique_lock guard(lock_);
    for (;;) {
        if (const auto found = sizes_.find(source); found != sizes_.end()) return found->second;
        // A source neither cached nor pending (unknown to the manifest, or dropped by a stop) is
        // walked by the caller.
        if (std::find(pending_.begin(), pending_.end(), source) == pending_.end()) break;
        walked_.wait(guard);
    }
    const fs::path path = base_ / source;
    const std::uint64_t generation = generation_;
    // The lock is not held during the walk, so the walker and other askers are not held up.
    guard.unlock();
    const std::atomic<bool> never{false};
    const std::uint64_t size = walk_one(path, never);
    guard.lock();
    // A payload loaded meanwhile keeps its own figures.
    if (generation != generation_) return size;
    // emplace keeps a figure the walker stored meanwhile and returns that one, so two askers of
    // one source get the same number.
    return sizes_.emplace(source, size).first->second;
}

}  // namespace installer
