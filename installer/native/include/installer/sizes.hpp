#pragma once
// What each source of the payload takes on the disk, walked once, off the window's thread: the
// options screen adds up the figures at every click, and a source of many thousand files takes
// a large part of a second to walk.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace installer {

class PayloadSizes {
public:
    PayloadSizes() = default;
    PayloadSizes(const PayloadSizes&) = delete;
    PayloadSizes& operator=(const PayloadSizes&) = delete;
    // Stops a walk under way and waits for it.
    ~PayloadSizes();

    // Forgets the figures of an earlier payload and walks each of `sources` (below `base`) once,
    // one after another, on a thread of its own.
    void start(const std::filesystem::path& base, const std::vector<std::string>& sources);

    // The size of `source` as dir_size gives it, waiting for the walk to reach it; a source the
    // walk was not given is walked on the calling thread, once.
    std::uint64_t size_of(const std::string& source);

private:
    void stop();
    void walk(std::filesystem::path base, std::vector<std::string> sources);

    std::mutex lock_;
    std::condition_variable walked_;
    std::filesystem::path base_;
    std::map<std::string, std::uint64_t> sizes_;
    std::vector<std::string> pending_;  // given to the walk, not walked yet
    std::uint64_t generation_ = 0;      // one more at each start
    std::atomic<bool> stopping_{false};
    std::thread walker_;
};

}  // namespace installer
