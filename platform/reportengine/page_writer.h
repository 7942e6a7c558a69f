#pragma once
// The page files of one report, written on a thread of their own a few pages behind the drawing:
// the report hands a finished page's bytes over and goes on with the next page while the file is
// created, written and closed.
//
//   PageWriter writer;
//   writer.put({folder + "/page0002.wmf", page.bytes(), page.holdsPageCountMark()});
//   writer.finish();                                  // every page handed over is on disk
//   for (const auto& done : writer.takeWritten()) ...  // in the order handed over
//
// What the report relies on:
// - Pages are written in the order they were handed over, each a scratch file of the run
//   (kel::os::writeScratchFile). put() waits while `depth` pages wait already, so a long report
//   holds no more than that many pages in memory.
// - The writer touches only its own queue and the bytes handed to it; the pages it has written
//   are answered by takeWritten() on the caller's thread, which keeps its own lists.
// - A write that fails stops the writer: no page handed over after it is written (those waiting
//   are dropped). The failure (the kel::Error of the write, naming the file) is thrown by the next
//   put(), finish() or rethrowFailure(), and again by every later one; the pages written before it
//   are still answered by takeWritten().
// - When no thread can be started, put() writes the page itself.
// - The destructor stops the writer after the page it is writing, drops what waits and joins the
//   thread. It never throws.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kel::re {

class PageWriter {
public:
    struct Page {
        std::string path;
        std::vector<std::uint8_t> bytes;
        bool marked = false;  // holds the page-count mark
    };
    struct Written {
        std::string path;
        bool marked = false;
    };

    explicit PageWriter(std::size_t depth = 8);
    ~PageWriter();
    PageWriter(const PageWriter&) = delete;
    PageWriter& operator=(const PageWriter&) = delete;

    // Hands `page` over. Throws the failure of an earlier page instead (the page is not taken).
    void put(Page page);
    // Waits until every page handed over is written, or the writer stopped at a failure, which
    // it then throws.
    void finish();
    // Throws the failure of a page, if one failed; never waits.
    void rethrowFailure() const;
    // The pages written since the last call, in order; never waits.
    std::vector<Written> takeWritten();

private:
    void run() noexcept;
    // Writes one page; answers the failure, if any. Never throws.
    static std::exception_ptr writeOne(const Page& page) noexcept;

    const std::size_t depth_;
    mutable std::mutex mutex_;
    std::condition_variable work_;  // the writer waits for pages (or the end)
    std::condition_variable room_;  // the report waits for room in the queue, or for the queue to empty
    std::deque<Page> queue_;
    std::vector<Written> written_;
    std::exception_ptr failure_;
    bool busy_ = false;      // the writer is writing a page it took off the queue
    bool stopping_ = false;
    bool inline_ = false;    // no thread could be started: put() writes
    std::thread thread_;
};

}  // namespace kel::re
