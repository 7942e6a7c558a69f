/*
 * Turns the pictures that pages place into compressed PDF streams, on worker threads so that
 * several pages can be drawn at once. post() queues a job, a worker takes the oldest one, and
 * drawJob() fills in its results without holding the lock. Only then is done set under the lock,
 * so a thread that saw it through finished() or wait() can read the results. With no worker
 * running, post() does the drawing itself.
 */
#include "platform/pdfmake/page_drawers.h"

#include <new>

#include "platform/pdfmake/document.h"
#include "platform/reportengine/page_player.h"

namespace kel::pdfmake {
namespace {

// The colour components of a JPEG's frame, and its colour space.
std::string jpegColourSpace(int components) {
    if (components == 1) return "/DeviceGray";
    // Decode reverses the ink scale of the samples: a stored 255 reads as no ink and 0 as full
    // ink.
    if (components == 4) return "/DeviceCMYK /Decode [1 0 1 0 1 0 1 0]";
    return "/DeviceRGB";
}

// A PNG (cairo's premultiplied pixels, made straight again, with a soft mask when it is
// translucent) or a JPEG (its own bytes) as an image stream.
ImageStream bitmapStream(const Image& image) {
    ImageStream out;
    const std::string size = "/Width " + std::to_string(image.pixelWidth) + " /Height " + std::to_string(image.pixelHeight);
    if (image.jpeg) {
        out.dict = "/Type /XObject /Subtype /Image " + size + " /ColorSpace " + jpegColourSpace(image.jpegComponents) +
                   " /BitsPerComponent 8 /Filter /DCTDecode";
        // The JPEG is copied undecoded, since DCTDecode has the reader decompress it; no deflate
        // is applied on top.
        out.data.assign(reinterpret_cast<const char*>(image.jpeg->data()), image.jpeg->size());
        out.deflated = false;
        return out;
    }
    cairo_surface_t* s = image.bitmap.get();
    // Direct reads of the pixels need cairo's pending drawing finished first.
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    const bool alpha = cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32;
    std::string rgb, mask;
    bool translucent = false;
    for (int y = 0; y < image.pixelHeight; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        for (int x = 0; x < image.pixelWidth; ++x) {
            const std::uint32_t p = row[x];
            const unsigned a = alpha ? p >> 24 : 255;
            // Divides the alpha out with rounding: c 64 at a 128 gives (16320 + 64) / 128 = 128.
            // Alpha 0 would divide by zero, and a c above a would pass 255.
            auto straight = [&](unsigned c) { return static_cast<char>(a == 0 ? 0 : std::min(255u, (c * 255 + a / 2) / a)); };
            rgb += straight((p >> 16) & 0xFF);
            rgb += straight((p >> 8) & 0xFF);
            rgb += straight(p & 0xFF);
            mask += static_cast<char>(a);
            if (a != 255) translucent = true;
        }
    }
    out.dict = "/Type /XObject /Subtype /Image " + size + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Interpolate true";
    out.data = deflate(rgb);
    if (translucent) {
        out.mask = std::make_unique<ImageStream>();
        out.mask->dict = "/Type /XObject /Subtype /Image " + size + " /ColorSpace /DeviceGray /BitsPerComponent 8";
        out.mask->data = deflate(mask);
    }
    return out;
}

}  // namespace

void drawJob(PageJob& job) noexcept {
    try {
        for (FirstDraw& d : job.draws) {
            const Image& image = *d.image;
            if (image.kind != Image::Kind::Metafile) {
                d.bitmap = bitmapStream(image);
                continue;
            }
            // The page image is the drawer's now: read, drawn and freed here, not on the
            // document's thread.
            const std::shared_ptr<const std::vector<unsigned char>> bytes = std::move(d.image->metafile);
            if (!bytes) {
                job.failure = PDM_E_DRAW;
                return;
            }
            // Read and drawn in one pass, record by record: a fault of the page image is a
            // format fault, one found in drawing it a drawing fault.
            PdfCanvas canvas;
            canvas.showPageCountLater(job.pageCountLater);
            try {
                re::playPageBytes(*bytes, image.path, canvas, d.width, d.height);
            } catch (const std::bad_alloc&) {
                // Passed on to the outer handler, or the std::exception case below would report it
                // as a drawing fault.
                throw;
            } catch (const re::WmfError&) {
                job.failure = PDM_E_FORMAT;
                return;
            } catch (const std::exception&) {
                job.failure = PDM_E_DRAW;
                return;
            }
            d.content = deflate(canvas.finish());
            d.uses = std::move(canvas.uses());
        }
    } catch (const std::bad_alloc&) {
        job.failure = PDM_E_MEMORY;
    } catch (...) {
        job.failure = PDM_E_WRITE;
    }
}

PageDrawers::PageDrawers(unsigned threads) {
    for (unsigned i = 0; i < std::max(threads, 1u); ++i) {
        try {
            // A worker may run before the constructor ends; threads_ is declared last, so the
            // lock, conditions and queue already exist.
            threads_.emplace_back([this] { run(); });
        } catch (...) {
            break;  // the threads there draw every page; with none, post() draws
        }
    }
}

PageDrawers::~PageDrawers() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so a worker about to wait can't miss it. Dropped jobs never become
        // done, so nobody may still be waiting for one.
        stopping_ = true;
        queue_.clear();
    }
    work_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void PageDrawers::post(std::shared_ptr<PageJob> job) {
    if (threads_.empty()) {
        drawJob(*job);
        std::lock_guard lock(mutex_);
        job->done = true;
        return;
    }
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(job));
    }
    work_.notify_one();
}

bool PageDrawers::finished(const PageJob& job) {
    std::lock_guard lock(mutex_);
    return job.done;
}

void PageDrawers::wait(const PageJob& job) {
    std::unique_lock lock(mutex_);
    // A job already done returns at once; a wake meant for another job goes back to sleep.
    done_.wait(lock, [&] { return job.done; });
}

void PageDrawers::run() noexcept {
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        std::shared_ptr<PageJob> job = std::move(queue_.front());
        queue_.pop_front();
        // Other workers and post() need the lock while this job is drawn; the local pointer keeps
        // the job alive.
        lock.unlock();
        drawJob(*job);
        lock.lock();
        job->done = true;
        // Waiters share one condition and may want different jobs, so waking a single one could
        // wake the wrong one.
        done_.notify_all();
    }
}

}  // namespace kel::pdfmake
