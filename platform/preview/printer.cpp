/*
 * Turns queued page images into one PDF and either hands it to lp or leaves it in a spool folder.
 * FlushPreview takes the queue and copy count from the report, printPages expands the copies and
 * picks the destination, and writePagesPdf draws the file that runLp may then send. Errors from
 * reading, drawing and writing pages are rethrown as PrintError with the page or path added, so
 * the message says which step failed.
 */
#include <cairo-pdf.h>
#include <cairo.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/os/env.h"
#include "platform/os/os.h"
#include "platform/preview/preview.h"
#include "platform/reportengine/page_player.h"
#include "platform/reportengine/wmf_reader.h"

extern char** environ;

namespace kel::preview {
namespace {



// Trailing line ends are dropped so that lp's message can close a one-line error text. The read
// result is ignored: an empty text just leaves the reason out.
std::string readAll(const std::string& path) {
    std::string s;
    (void)kel::os::readWhole(path, s);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

// Runs lp with an argument vector and no shell; its standard error is kept for the message.
void runLp(const std::string& printer, const std::string& title, const std::string& pdf) {
    std::string errPath = kel::os::makeTempFile("kelrpt-lp-", ".err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These actions run in the child only. Standard output is discarded, and standard error goes
    // to the temporary file, which already exists and so needs no O_CREAT.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_TRUNC, 0600);
    // Each value is its own argument, so blanks and quotes in a title need no escaping. The "--"
    // ends the options, so a path starting with a dash is still taken as a file.
    std::vector<std::string> args = {"lp", "-d", printer, "-t", title.empty() ? "kelrpt" : title, "--", pdf};
    std::vector<char*> argv;
    // The pointers lead into the strings of `args`, which must stay unchanged until the spawn call
    // has returned. The closing null marks the end of the list.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "lp", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns its error code instead of setting errno, hence strerror(rc).
    if (rc != 0) {
        kel::os::removeTempFile(errPath);
        throw PrintError("printing to " + printer + ": cannot start lp: " + std::strerror(rc));
    }
    int status = 0;
    // A signal can interrupt the wait while lp still runs, so EINTR waits again. The error text is
    // read only after lp has ended, when it is complete.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            kel::os::removeTempFile(errPath);
            throw PrintError("printing to " + printer + ": waiting for lp: " + std::strerror(errno));
        }
    }
    std::string err = readAll(errPath);
    kel::os::removeTempFile(errPath);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string how = WIFEXITED(status) ? "lp exited with status " + std::to_string(WEXITSTATUS(status))
                                            : std::string("lp was killed");
        throw PrintError("printing to " + printer + " failed: " + how + (err.empty() ? "" : ": " + err));
    }
}

// The process ID and the counter tell apart jobs that fall within the same second.
std::string jobName() {
    static int counter = 0;
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    return std::string("job-") + stamp + "-" + std::to_string(getpid()) + "-" + std::to_string(++counter) + ".pdf";
}

}  // namespace

void writePagesPdf(const std::vector<std::string>& pages, const std::string& path) {
    if (pages.empty()) throw PrintError("PDF " + path + ": no pages to print");
    // Every page is read before the output is opened, so an unreadable page fails before any file
    // is started.
    std::vector<kel::re::WmfPage> read;
    read.reserve(pages.size());
    for (const auto& p : pages) {
        try {
            read.push_back(kel::re::readWmfFile(p));
        } catch (const kel::Error& e) {
            throw PrintError(std::string("page ") + p + " cannot be printed: " + e.what());
        }
    }
    // Written through the atomic writer: every write and the final flush, sync and close are
    // checked, and only a complete file takes the name.
    std::unique_ptr<kel::os::AtomicFile> file;
    try {
        file = std::make_unique<kel::os::AtomicFile>(path);
    } catch (const kel::Error& e) {
        throw PrintError("PDF " + path + " not written: " + e.what());
    }
    // The callback captures nothing, as a C function pointer requires, and gets the stream through
    // `closure`. A failed write is reported to cairo, which keeps the error in the surface status
    // checked below.
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(
        [](void* closure, const unsigned char* data, unsigned int length) {
            auto* out = static_cast<std::ostream*>(closure);
            out->write(reinterpret_cast<const char*>(data), length);
            return out->good() ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
        },
        &file->stream(), read[0].widthPoints(), read[0].heightPoints());
    cairo_t* cr = cairo_create(surface);
    std::string failure;
    for (const auto& page : read) {
        // The size must be set before anything is drawn on the page. This lets portrait and
        // landscape pages share one PDF.
        cairo_pdf_surface_set_size(surface, page.widthPoints(), page.heightPoints());
        try {
            kel::re::playPage(page, cr, page.widthPoints(), page.heightPoints());
        } catch (const kel::Error& e) {
            failure = "page " + page.name + ": " + e.what();
            break;
        }
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    // Finishing writes the rest of the PDF through the stream, so it has to come before both the
    // status check and the commit.
    cairo_surface_finish(surface);
    cairo_status_t st = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    // A page's own error is kept over cairo's status, because it names the page.
    if (failure.empty() && st != CAIRO_STATUS_SUCCESS) failure = cairo_status_to_string(st);
    if (!failure.empty()) throw PrintError("PDF " + path + " not written: " + failure);  // the temporary file goes
    try {
        file->commit();
    } catch (const kel::Error& e) {
        throw PrintError("PDF " + path + " not written: " + e.what());
    }
}

PrintResult printPages(const kel::re::PageQueue& pages, const std::string& title, int copies) {
    if (copies < 1) throw PrintError("printing " + title + ": " + std::to_string(copies) + " copies");
    if (pages.empty()) throw PrintError("printing " + title + ": there are no pages");
    std::vector<std::string> sequence;
    // Copies of a page stay together: pages A and B with two copies give A A B B, where
    // HandleCopies gives A B A B.
    for (const auto& f : pages.files)
        for (int i = 0; i < copies; ++i) sequence.push_back(f);
    Settings s = settings();
    // Changes only the local copy of the settings, so the queue's choice does not carry over to
    // later jobs.
    if (!pages.printer.empty()) s.printer = pages.printer;
    PrintResult result;
    result.pages = static_cast<int>(sequence.size());
    result.printer = s.printer;
    if (!s.printer.empty()) {
        result.pdf = kel::os::makeTempFile("kelrpt-print-", ".pdf");
        try {
            writePagesPdf(sequence, result.pdf);
            runLp(s.printer, title, result.pdf);
        } catch (...) {
            // The temporary PDF is removed on failure as well, and the bare throw passes the
            // original error on.
            kel::os::removeTempFile(result.pdf);
            throw;
        }
        kel::os::removeTempFile(result.pdf);
        return result;
    }
    std::string folder;
    if (s.spoolFolder.empty()) {
        // The user's own, never a shared name another user could plant a link at.
        try {
            folder = kel::os::privateUserFolder("kelrpt-spool");
        } catch (const kel::Error& e) {
            throw PrintError(std::string("spool folder: ") + e.what());
        }
    } else {
        folder = s.spoolFolder;
        if (const int err = kel::os::env().makeFolders(folder); err != 0)
            throw PrintError("spool folder " + folder + " cannot be created: " + std::strerror(err));
    }
    result.pdf = folder + "/" + jobName();
    writePagesPdf(sequence, result.pdf);
    return result;
}

// With the collate flag and three copies the queue already holds three sets, so passing 3 again
// would print nine of each page.
PrintResult FlushPreview(kel::re::Report& report) {
    const kel::re::PageQueue& pages = report.endReport();
    std::string title = report.caption().empty() ? report.layout().label : report.caption();
    return printPages(pages, title, report.collate() ? 1 : report.copies());
}

}  // namespace kel::preview
