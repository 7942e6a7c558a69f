#include "platform/pdfmake/document.h"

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
    for (auto& page : it->second->pages) pages_.erase(page->handle);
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
    if (it == pages_.end()) return {nullptr, nullptr};
    auto doc = it->second.first.lock();
    auto page = it->second.second.lock();
    if (!doc || !page) return {nullptr, nullptr};
    return {doc, page};
}

}  // namespace kel::pdfmake
