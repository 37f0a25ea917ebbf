/*
 * Runs numbered items on several threads that each take the next index from one shared atomic
 * counter, with the caller's own thread working as worker 0. The first non-zero result is stored
 * by compare-exchange, and once it is set every worker stops taking items. That value is returned
 * only after every helper thread has been joined.
 */
#include "export/parallel_work.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <system_error>
#include <thread>
#include <vector>

std::size_t ParallelWorkerCount(std::size_t count) {
  return std::min<std::size_t>(count, std::max(1u, std::thread::hardware_concurrency()));
}

int RunInParallel(std::size_t count, const std::function<int(std::size_t item, std::size_t worker)>& work) {
  std::atomic<std::size_t> next{0};
  std::atomic<int> failure{0};
  auto runWorker = [&](std::size_t worker) {
    for (std::size_t item = next++; item < count && failure.load() == 0; item = next++) {
      if (int result = work(item, worker); result != 0) {
        int none = 0;
        failure.compare_exchange_strong(none, result);
      }
    }
  };
  std::vector<std::future<void>> helpers;
  for (std::size_t worker = 1; worker < ParallelWorkerCount(count); ++worker) {
    try {
      helpers.push_back(std::async(std::launch::async, runWorker, worker));
    } catch (const std::system_error&) {
      break;  // no more threads: the ones started share the items
    }
  }
  runWorker(0);
  for (std::future<void>& helper : helpers) helper.get();
  return failure.load();
}
