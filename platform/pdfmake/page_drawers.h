#pragma once
// The threads that draw a document's pages: a page image played onto a PdfCanvas and its content
// compressed, away from the file. The document's own thread hands them jobs in page order and
// commits what they made to the file in the same order (pdf_writer.cpp). Internal to
// platform/pdfmake.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/pdfmake/pdf_canvas.h"
#include "platform/pdfmake/pdf_file.h"

namespace kel::pdfmake {

struct Image;
struct Page;

// A picture placed for the first time, at the size of that placement, and what became of it.
struct FirstDraw {
    std::shared_ptr<Image> image;
    double width = 0, height = 0;
    std::string content;   // a metafile's form: its operators, deflated
    StreamUses uses;       // and what they use
    ImageStream bitmap;    // a PNG or JPEG picture
};

// One ended page: the pictures it is the first to place, drawn by a drawer; then committed.
struct PageJob {
    std::shared_ptr<Page> page;
    std::vector<FirstDraw> draws;
    std::int32_t failure = 0;  // PDM_OK, or what drawing it answered (PDM_E_DRAW, PDM_E_MEMORY ...)
    bool pageCountLater = false;  // a page-count mark shows the document's count (PdfCanvas)
    bool done = false;         // guarded by the drawers' lock
};

// Draws a job's pictures; never throws (a failure goes to job.failure).
void drawJob(PageJob& job) noexcept;

class PageDrawers {
public:
    // Starts up to `threads` threads (at least one is asked for); when none can be started the
    // jobs are drawn by the thread that posts them.
    explicit PageDrawers(unsigned threads);
    // Jobs not begun are dropped; the ones under way end; every thread is joined.
    ~PageDrawers();
    PageDrawers(const PageDrawers&) = delete;
    PageDrawers& operator=(const PageDrawers&) = delete;

    void post(std::shared_ptr<PageJob> job);
    bool finished(const PageJob& job);
    void wait(const PageJob& job);

private:
    void run() noexcept;

    std::mutex mutex_;
    std::condition_variable work_, done_;
    std::deque<std::shared_ptr<PageJob>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace kel::pdfmake
