/*
 * Maps integer handles to documents, pages and images, and goes on answering for pages and images
 * once they are written. Registry holds documents by shared pointer and pages by weak pointer, so
 * a page entry keeps nothing alive. pageWritten turns a page's entry into a bare handle in a
 * sorted list, which page() searches when the live entry is gone. imageWritten folds an image into
 * runs of evenly spaced handles and object numbers, from which Document::image rebuilds it.
 * Registry's tables are guarded by mutex_; the two Document methods take no lock themselves.
 */
#include "platform/pdfmake/document.h"

#include <algorithm>

namespace kel::pdfmake {

Registry& Registry::instance() {
    static Registry registry;
    return registry;
}

std::int32_t Registry::newHandle() {
    std::lock_guard lock(mutex_);
    // Handles stay positive; after 2^31 - 1 of them the numbers would repeat, which no run nears.
    if (next_ == INT32_MAX) next_ = 1;
    return next_++;
}

std::int32_t Registry::addDocument(std::shared_ptr<Document> doc) {
    // newHandle locks mutex_ itself, so it has to finish before the lock below is taken.
    std::int32_t handle = newHandle();
    doc->handle = handle;
    std::lock_guard lock(mutex_);
    documents_[handle] = std::move(doc);
    return handle;
}

std::shared_ptr<Document> Registry::document(std::int32_t handle) {
    std::lock_guard lock(mutex_);
    auto it = documents_.find(handle);
    return it == documents_.end() ? nullptr : it->second;
}

void Registry::removeDocument(std::int32_t handle) {
    std::lock_guard lock(mutex_);
    auto it = documents_.find(handle);
    if (it == documents_.end()) return;
    const Document* doc = it->second.get();
    // Entries whose document has already died are swept out along with this document's own.
    std::erase_if(pages_, [&](const auto& entry) {
        auto owner = entry.second.first.lock();
        return !owner || owner.get() == doc;
    });
    // The key is the document's address, so it goes before the document can be freed; otherwise a
    // later document at the same address would inherit these pages.
    writtenPages_.erase(doc);
    documents_.erase(it);
}

void Registry::addPage(std::int32_t handle, std::shared_ptr<Document> doc,
                       std::shared_ptr<Page> page) {
    std::lock_guard lock(mutex_);
    pages_[handle] = {doc, page};
}

std::pair<std::shared_ptr<Document>, std::shared_ptr<Page>> Registry::page(std::int32_t handle) {
    std::lock_guard lock(mutex_);
    auto it = pages_.find(handle);
    if (it == pages_.end()) {
        // With no live entry the page may have been written: a document with a null page says so,
        // while two nulls mean the handle is unknown or its objects are gone.
        for (const auto& [id, doc] : documents_) {
            auto written = writtenPages_.find(doc.get());
            if (written != writtenPages_.end() && std::binary_search(written->second.begin(), written->second.end(), handle))
                return {doc, nullptr};
        }
        return {nullptr, nullptr};
    }
    auto doc = it->second.first.lock();
    auto page = it->second.second.lock();
    if (!doc || !page) return {nullptr, nullptr};
    return {doc, page};
}

namespace {
// Into an ascending vector: handles grow, so this appends but after the counter wrapped.
template <class Container, class T, class Key>
void insertSorted(Container& v, T item, Key key) {
    if (v.empty() || key(v.back()) < key(item)) {
        v.push_back(std::move(item));
        return;
    }
    // Inserting 7 into {5, 9} finds the 9 and puts 7 before it; binary_search in page() relies on
    // this order.
    auto at = std::lower_bound(v.begin(), v.end(), key(item), [&](const T& e, std::int32_t k) { return key(e) < k; });
    v.insert(at, std::move(item));
}
}  // namespace

std::shared_ptr<Image> Document::image(std::int32_t handle) const {
    if (auto it = images.find(handle); it != images.end()) return it->second;
    // The last run starting at or before the handle, and the handle's place in it.
    auto after = std::upper_bound(writtenImages.begin(), writtenImages.end(), handle,
                                  [](std::int32_t h, const WrittenRun& r) { return h < r.handle; });
    if (after == writtenImages.begin()) return nullptr;
    const WrittenRun& r = *std::prev(after);
    // With a run at handle 10, handleStep 3, count 4, object 50 and objectStep 2, handle 16 gives
    // offset 6, k 2 and object 54. Handle 17 falls between steps and 22 gives k 4, past the end,
    // so both answer null.
    const std::int64_t offset = static_cast<std::int64_t>(handle) - r.handle;
    std::int64_t k = 0;
    if (offset != 0) {
        if (r.count < 2 || offset % r.handleStep != 0) return nullptr;
        k = offset / r.handleStep;
        if (k >= r.count) return nullptr;
    }
    auto image = std::make_shared<Image>();
    image->handle = handle;
    image->kind = r.width > 0 ? Image::Kind::Metafile : Image::Kind::Bitmap;
    image->object = r.object + static_cast<int>(k) * r.objectStep;
    image->objectWidth = r.width;
    image->objectHeight = r.height;
    return image;
}

void Document::imageWritten(const Image& image) {
    // The caller's reference must keep the image alive, since its fields are still read after the
    // map lets go of it.
    if (images.erase(image.handle) == 0) return;  // not one of this document's handles
    const bool metafile = image.kind == Image::Kind::Metafile;
    WrittenRun one;
    one.handle = image.handle;
    one.object = image.object;
    one.width = metafile ? image.objectWidth : 0;
    one.height = metafile ? image.objectHeight : 0;
    auto after = std::upper_bound(writtenImages.begin(), writtenImages.end(), one.handle,
                                  [](std::int32_t h, const WrittenRun& r) { return h < r.handle; });
    if (after != writtenImages.begin()) {
        WrittenRun& r = *std::prev(after);
        if (one.handle < r.lastHandle()) {
            // Within a run (a picture written out of turn): the run splits around it.
            const auto before = static_cast<std::uint32_t>((one.handle - r.handle) / r.handleStep + 1);
            // In a run of 10, 14, 18, handle 15 gives before = 2: r keeps 10 and 14, and rest
            // starts at 18 with count 1. rest is copied before r is cut, and both are settled
            // before the insert, which can invalidate r.
            WrittenRun rest = r;
            rest.handle = r.handle + static_cast<std::int32_t>(before) * r.handleStep;
            rest.object = r.object + static_cast<int>(before) * r.objectStep;
            rest.count = r.count - before;
            r.count = before;
            const std::ptrdiff_t at = after - writtenImages.begin();
            writtenImages.insert(writtenImages.begin() + at, {one, rest});
            return;
        }
        // Just after the run: it takes the picture when the steps and the size hold.
        const bool sameSize = r.width == one.width && r.height == one.height;
        // A run of one has no steps yet, so the second picture sets them: 20 then 23 makes
        // handleStep 3, and from there just 26 can extend the run.
        if (sameSize && r.count == 1) {
            r.handleStep = one.handle - r.handle;
            r.objectStep = one.object - r.object;
            r.count = 2;
            return;
        }
        if (sameSize && r.count > 1 && one.handle == r.lastHandle() + r.handleStep &&
            one.object == r.object + static_cast<int>(r.count) * r.objectStep) {
            ++r.count;
            return;
        }
    }
    writtenImages.insert(after, one);
}

void Registry::pageWritten(const Document& doc, std::int32_t handle) {
    std::lock_guard lock(mutex_);
    // Both changes happen under one lock, so page() cannot catch the handle missing from both
    // tables.
    pages_.erase(handle);
    insertSorted(writtenPages_[&doc], handle, [](std::int32_t h) { return h; });
}

}  // namespace kel::pdfmake
