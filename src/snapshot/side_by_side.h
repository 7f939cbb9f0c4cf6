// Independent jobs run side by side: one thread a job, no more threads
// than the machine has cores, the calling thread among them. For the
// pages of a snapshot, which zlib takes a millisecond each to compress.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace mendle {

// Calls job(i) for each i below count, in any order and on any thread;
// returns once every call has. A job must not throw: nothing here would
// stop the run from another thread. When no thread can be started the
// calling thread does them all.
template <typename run_job>
void run_side_by_side(size_t count, run_job job)
{
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next++; i < count; i = next++)
            job(i);
    };
#ifdef __EMSCRIPTEN__
    size_t cores = 1;  // a page's module has no threads: they need a cross-origin isolated page
#else
    size_t cores = std::max(1u, std::thread::hardware_concurrency());
#endif
    size_t helpers = count == 0 ? 0 : std::min(count, cores) - 1;
    std::vector<std::thread> threads;
    for (size_t i = 0; i < helpers; ++i) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
    work();
    for (std::thread& thread : threads)
        thread.join();
}

}  // namespace mendle
