#pragma once
// The creation library's documents, pages and images, and the one table that maps handles to
// them. Internal to platform/pdfmake.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <cairo.h>

#include "platform/pdfmake/pdfmake.h"
#include "platform/reportengine/wmf_reader.h"

namespace kel::pdfmake {

// One loaded picture. Metafiles are kept parsed (drawn as vectors at write time); PNG and JPEG
// pictures as cairo image surfaces (a JPEG carries its own bytes as mime data, so cairo embeds
// it unchanged).
struct Image {
    enum class Kind { Metafile, Bitmap };
    Kind kind = Kind::Metafile;
    std::int32_t handle = 0;
    std::shared_ptr<re::WmfPage> metafile;
    std::shared_ptr<cairo_surface_t> bitmap;
    std::shared_ptr<std::vector<unsigned char>> jpeg;  // owns the mime data of a JPEG bitmap
    int pixelWidth = 0, pixelHeight = 0;
};

struct Placement {
    std::shared_ptr<Image> image;
    double x = 0, y = 0, width = 0, height = 0;  // y upward from the page bottom, upper-left corner
};

struct Page {
    std::int32_t handle = 0;
    double width = 0, height = 0;
    bool ended = false;
    std::vector<Placement> placements;
};

struct Document {
    std::int32_t handle = 0;
    AnnotInfo annotInfo;
    std::int32_t jpegQuality = 75;
    std::vector<std::shared_ptr<Page>> pages;
    std::unordered_map<std::int32_t, std::shared_ptr<Image>> images;  // by handle
};

// Handle table. Lookups lock briefly; the objects found are then used by their one thread.
class Registry {
public:
    static Registry& instance();

    std::int32_t addDocument(std::shared_ptr<Document> doc);
    std::shared_ptr<Document> document(std::int32_t handle);
    void removeDocument(std::int32_t handle);

    std::int32_t newHandle();
    void addPage(std::int32_t handle, std::shared_ptr<Document> doc, std::shared_ptr<Page> page);
    // The page and the document it belongs to, or nulls.
    std::pair<std::shared_ptr<Document>, std::shared_ptr<Page>> page(std::int32_t handle);

private:
    std::mutex mutex_;
    std::int32_t next_ = 1;
    std::unordered_map<std::int32_t, std::shared_ptr<Document>> documents_;
    std::unordered_map<std::int32_t, std::pair<std::weak_ptr<Document>, std::weak_ptr<Page>>> pages_;
};

// Reads a picture file: the number of images it holds (count only) or the images themselves.
// Answers PDM_OK, PDM_E_FILE or PDM_E_FORMAT.
std::int32_t loadPicture(const std::string& path, std::vector<std::shared_ptr<Image>>* images);

// Draws every page of doc into a PDF at path, atomically. Answers PDM_OK, PDM_E_STATE,
// PDM_E_DRAW or PDM_E_WRITE.
std::int32_t writePdf(const Document& doc, const std::string& path);

}  // namespace kel::pdfmake
