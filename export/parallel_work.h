// Spreads independent pieces of one picture's work over the machine's cores.
#pragma once

#include <cstddef>
#include <functional>

// The number of threads RunInParallel uses for a count of items.
std::size_t ParallelWorkerCount(std::size_t count);

// Calls work(item, worker) for every item in [0, count) on up to ParallelWorkerCount(count)
// threads, the caller's among them; worker (below that count) tells the threads apart so
// each can keep state of its own. After the first call that returns non-zero no more items
// are started; that value is returned, else 0.
int RunInParallel(std::size_t count, const std::function<int(std::size_t item, std::size_t worker)>& work);
