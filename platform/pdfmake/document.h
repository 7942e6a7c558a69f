#pragma once
// The creation library's documents, pages and images, and the one table that maps handles to
// them. Internal to platform/pdfmake.
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <cairo.h>

#include "platform/pdfmake/page_drawers.h"
#include "platform/pdfmake/pdf_file.h"
#include "platform/pdfmake/pdfmake.h"
#include "platform/reportengine/wmf_reader.h"
#include "platform/runtime/workers.h"

namespace kel::pdfmake {

// One loaded picture: a metafile as its file's bytes (its frame checked; the drawer of the page
// that first places it takes them and reads the records), a PNG as a cairo image surface, a JPEG
// as its bytes. When it is first placed it is written into the document's file (a form of vectors
// and text, or an image) and what was loaded is freed; later placements use the written object.
struct Image {
    enum class Kind { Metafile, Bitmap };
    Kind kind = Kind::Metafile;
    std::int32_t handle = 0;
    std::string path;                                        // a metafile's, for its messages
    std::shared_ptr<const std::vector<unsigned char>> metafile;  // a metafile's bytes
    std::shared_ptr<cairo_surface_t> bitmap;
    std::shared_ptr<std::vector<unsigned char>> jpeg;  // the file's bytes, embedded unchanged
    int pixelWidth = 0, pixelHeight = 0;
    int jpegComponents = 0;
    int object = 0;                         // the written object, once placed
    bool claimed = false;                   // the page that places it first draws it
    double objectWidth = 0, objectHeight = 0;  // the size (points) a metafile's form was drawn at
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
    // The pages not yet handed to the drawers, in page order; a page handed over lives in its job
    // until it is in the file, and is then remembered by its handle only.
    std::deque<std::shared_ptr<Page>> pages;
    std::size_t pagesAdded = 0;
    std::unordered_map<std::int32_t, std::shared_ptr<Image>> images;  // by handle
    // A picture in the file is kept as its object only (a report places thousands of page
    // images, each once); a later placement takes it from here. Pictures of one size whose
    // handles and objects go up by the same steps share one run: a report's pages are a few runs
    // however many there are.
    struct WrittenRun {
        std::int32_t handle = 0, handleStep = 0;  // the run's handles: handle + k * handleStep
        int object = 0, objectStep = 0;           // and their objects
        std::uint32_t count = 1;
        double width = 0, height = 0;  // a metafile's form size; 0 for a bitmap
        std::int32_t lastHandle() const { return handle + static_cast<std::int32_t>(count - 1) * handleStep; }
    };
    std::vector<WrittenRun> writtenImages;  // ascending by handle, runs not overlapping
    // The picture of a handle, loaded or written; null for another document's or none.
    std::shared_ptr<Image> image(std::int32_t handle) const;
    void imageWritten(const Image& image);
    std::unique_ptr<PdfFile> file;   // made with the first page written
    // Ended pages being drawn, in page order, and who draws them (started with the first page,
    // joined when the document is written or goes).
    unsigned drawerThreads = coreWorkers();
    std::deque<std::shared_ptr<PageJob>> inFlight;
    std::unique_ptr<PageDrawers> drawers;
    std::int32_t failure = PDM_OK;   // a page that could not be drawn or written fails the document
    int writeError = 0;  // the system's error number of the last failed write to a file named by a write call
    DocumentInfo info;
    std::string version = "1.5";
    std::shared_ptr<const Aes256Security> security;  // given to the file when it is made
    bool pageCountLater = false;  // PDM_SetPageCountMark: page-count marks show the page count
    std::string directPath;  // PDM_SetDirectOutputA: the file written straight into, as pages are drawn
    bool finished = false;   // a file written straight into its target is complete
    // The picture a count-only PDM_AddImageExA read, for the load of the same file that follows.
    std::string countedPath;
    std::shared_ptr<Image> counted;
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
    // The page and the document it belongs to, or nulls; a page already in its document's file
    // answers its document and a null page.
    std::pair<std::shared_ptr<Document>, std::shared_ptr<Page>> page(std::int32_t handle);
    // The page is in doc's file: only its handle is kept, as a page of doc that has ended.
    void pageWritten(const Document& doc, std::int32_t handle);

private:
    std::mutex mutex_;
    std::int32_t next_ = 1;
    std::unordered_map<std::int32_t, std::shared_ptr<Document>> documents_;
    std::unordered_map<std::int32_t, std::pair<std::weak_ptr<Document>, std::weak_ptr<Page>>> pages_;
    std::unordered_map<const Document*, std::vector<std::int32_t>> writtenPages_;  // ascending
};

// Reads a picture file into images. Answers PDM_OK, PDM_E_FILE or PDM_E_FORMAT.
std::int32_t loadPicture(const std::string& path, std::vector<std::shared_ptr<Image>>* images);
// The same for a picture's bytes; path names it in messages.
std::int32_t loadPicture(std::vector<unsigned char> bytes, const std::string& path,
                         std::vector<std::shared_ptr<Image>>* images);

// Hands the ended pages at the start of doc's page list that are not yet written to doc's
// drawers (all of the unwritten pages when `all`), in order, and commits the drawn ones into
// doc's file in the same order, freeing their placements; when `all`, waits for every one. At
// most a few pages are in flight: past that it waits for the first. Answers PDM_OK or the
// document's failure (PDM_E_DRAW, PDM_E_WRITE, PDM_E_MEMORY), which a page drawn after the call
// that handed it over may cause: a later call answers it.
std::int32_t writePages(Document& doc, bool all);

// Writes every page and the finished PDF to path, atomically. Answers PDM_OK, PDM_E_STATE (no
// pages), PDM_E_DRAW or PDM_E_WRITE.
std::int32_t writePdf(Document& doc, const std::string& path);

}  // namespace kel::pdfmake
