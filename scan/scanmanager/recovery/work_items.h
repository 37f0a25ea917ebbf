// Work items shared out among a few threads, the caller's one of them: each item is done
// once, by whichever thread is free next.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

// Runs work(worker, item) for every item below count on up to `workers` threads; worker
// (0 to workers - 1) names the thread, for the state it keeps. Items stop being handed out
// once stopped() is true or a work threw; the first exception reaches the caller after
// every thread ended.
template <class Work, class Stopped>
void ForEachItem(std::size_t count, std::size_t workers, const Work& work, const Stopped& stopped)
{
    std::atomic<std::size_t> next = 0;
    std::atomic<bool> failed = false;
    std::mutex errorLock;
    std::exception_ptr error;
    const auto run = [&](std::size_t worker) {
        try {
            while (!failed && !stopped()) {
                const std::size_t item = next++;
                if (item >= count) break;
                work(worker, item);
            }
        } catch (...) {
            const std::lock_guard lock(errorLock);
            if (!error) error = std::current_exception();
            failed = true;
        }
    };
    {
        std::vector<std::jthread> threads;
        for (std::size_t worker = 1; worker < std::min(workers, count); ++worker) threads.emplace_back(run, worker);
        run(0);
    }
    if (error) std::rethrow_exception(error);
}

// The same for work that is not stopped.
template <class Work>
void ForEachItem(std::size_t count, std::size_t workers, const Work& work)
{
    ForEachItem(count, workers, work, [] { return false; });
}
