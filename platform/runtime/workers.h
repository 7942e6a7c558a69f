#pragma once
// Work spread over the cores: a loop whose steps are independent, run on a few threads.
//
//   kel::forEachOnCores(files.size(), [&](std::size_t i) { fill(files[i]); });
//
// What a caller may rely on:
// - step(i) runs once for each i in [0, count) that is reached, on the calling thread or on one
//   of at most coreWorkers() - 1 others; steps are taken in order of i, so when step(k) fails
//   every step before k has been taken too.
// - A step that throws stops the taking of new steps; the steps under way end. When every thread
//   has stopped, the failure of the lowest i is thrown again on the calling thread (the failure
//   a loop in order would have met first); no exception crosses a thread.
// - No thread outlives the call. When no thread can be started, the calling thread does it all.
#include <cstddef>
#include <functional>

namespace kel {

// The threads a job that uses the cores takes: the machine's hardware threads, at most 8, at
// least 1.
unsigned coreWorkers();

void forEachOnCores(std::size_t count, const std::function<void(std::size_t)>& step,
                    unsigned threads = coreWorkers());

}  // namespace kel
