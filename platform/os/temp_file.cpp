/*
 * Picks the folder for temporary files and creates a uniquely named file in it. makeTempFile asks
 * tempFolder when the caller names no folder, and returns the path of a file already closed, so
 * callers reopen it by name. The cleanup slot taken for the name is released here when creation
 * fails.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/os/cleanup_slots.h"
#include "platform/os/env.h"
#include "platform/os/os.h"
#include "platform/runtime/error.h"

namespace kel::os {

std::string tempFolder() {
    const char* env = std::getenv("TMPDIR");
    if (env != nullptr && *env != '\0') {
        if (os::env().isFolder(env)) {
            // "/tmp//" becomes "/tmp"; the size test keeps "/" itself from shrinking to an empty
            // string.
            std::string dir = env;
            while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
            return dir;
        }
    }
    return "/tmp";
}

std::string makeTempFile(std::string_view prefix, std::string_view suffix, const std::string& folder) {
    if (prefix.find('/') != std::string_view::npos || suffix.find('/') != std::string_view::npos) {
        throw kel::Error("temporary file: prefix \"" + std::string(prefix) + "\" and suffix \"" +
                         std::string(suffix) + "\" must not contain '/'");
    }
    std::string dir = folder.empty() ? tempFolder() : folder;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    // Prefix "a" and suffix ".pdf" in /tmp give "/tmp/aXXXXXX.pdf"; the suffix length passed
    // below, 4, tells where the X's end.
    std::string pattern = dir + "/" + std::string(prefix) + "XXXXXX" + std::string(suffix);
    // Listed with the run's cleanup before mkstemps makes it: a signal at any moment finds it.
    internal::ReservedName reserved(internal::SlotKind::File, pattern);
    const int slot = reserved.slot();
    char* name = reserved.name();
    std::unique_ptr<WritableFile> file;
    if (const int err = env().createUniqueFile(name, static_cast<int>(suffix.size()), file); err != 0) {
        if (slot >= 0) internal::releaseSlot(slot);
        throw kel::Error("temporary file: cannot create " + pattern + " in " + dir + ": " +
                         std::strerror(err));
    }
    file->close();
    return std::string(name);
}

}  // namespace kel::os
