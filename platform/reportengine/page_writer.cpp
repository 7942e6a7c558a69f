/*
 * Moves finished pages to disk through a bounded queue: put() appends under the mutex, and run()
 * takes pages off the front on one thread, writes them with the lock released and lists them as
 * written. One condition wakes the writer, the other wakes callers waiting for room or for the
 * last write. The first failure is kept for good, so later calls of put(), finish() and
 * rethrowFailure() throw it again.
 */
#include "platform/reportengine/page_writer.h"

#include <string_view>
#include <system_error>
#include <utility>

#include "platform/os/os.h"

namespace kel::re {

PageWriter::PageWriter(std::size_t depth) : depth_(depth < 1 ? 1 : depth) {}

// The flag is set under the lock, so run() can't miss it between testing its condition and going
// to sleep.
PageWriter::~PageWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    work_.notify_all();
    if (thread_.joinable()) thread_.join();
}

std::exception_ptr PageWriter::writeOne(const Page& page) noexcept {
    try {
        kel::os::writeScratchFile(page.path,
                                  std::string_view(reinterpret_cast<const char*>(page.bytes.data()), page.bytes.size()));
        return nullptr;
    } catch (...) {
        return std::current_exception();
    }
}

void PageWriter::put(Page page) {
    std::unique_lock lock(mutex_);
    if (failure_) std::rethrow_exception(failure_);
    if (inline_) {
        // No writer thread: the page is written here, with the same bookkeeping.
        lock.unlock();
        std::exception_ptr failed = writeOne(page);
        lock.lock();
        if (failed) {
            failure_ = failed;
            std::rethrow_exception(failure_);
        }
        written_.push_back(Written{std::move(page.path), page.marked});
        return;
    }
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            inline_ = true;
            lock.unlock();
            // The lock is released first because the mutex is not recursive; the second call takes
            // the inline branch.
            put(std::move(page));
            return;
        }
    }
    room_.wait(lock, [&] { return failure_ || queue_.size() < depth_; });
    if (failure_) std::rethrow_exception(failure_);
    queue_.push_back(std::move(page));
    lock.unlock();
    work_.notify_one();
}

void PageWriter::finish() {
    std::unique_lock lock(mutex_);
    // An empty queue is not enough: the page being written has already left it, and busy_ stands
    // for that page.
    room_.wait(lock, [&] { return failure_ || (queue_.empty() && !busy_); });
    if (failure_) std::rethrow_exception(failure_);
}

void PageWriter::rethrowFailure() const {
    std::lock_guard lock(mutex_);
    if (failure_) std::rethrow_exception(failure_);
}

std::vector<PageWriter::Written> PageWriter::takeWritten() {
    std::lock_guard lock(mutex_);
    return std::exchange(written_, {});
}

void PageWriter::run() noexcept {
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        Page page = std::move(queue_.front());
        queue_.pop_front();
        // Set under the same lock as the removal, so finish() can't find the queue empty and the
        // writer idle in between.
        busy_ = true;
        lock.unlock();
        room_.notify_all();
        std::exception_ptr failed = writeOne(page);
        Written done{std::move(page.path), page.marked};
        page.bytes = {};  // freed off the lock
        lock.lock();
        busy_ = false;
        if (!failed) {
            try {
                written_.push_back(std::move(done));
            } catch (...) {
                failed = std::current_exception();  // out of memory for the list: the page counts as lost
            }
        }
        if (failed) {
            // Nothing after a failed page is written: the report's list ends before it.
            failure_ = failed;
            queue_.clear();
        }
        // This second wake-up is for finish(), which waits for busy_ to fall.
        room_.notify_all();
        if (failure_) return;
    }
}

}  // namespace kel::re
