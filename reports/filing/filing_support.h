#pragma once
// Small helpers the filing reports share.
#include <string>
#include <string_view>

#include "platform/dict/dict.h"
#include "platform/runtime/picture.h"
#include "platform/runtime/values.h"

namespace kel::reports::filing {

// A table opened for the length of one step (a use of a table the caller may have open too:
// every open is matched by one close).
class OpenedFile {
public:
    explicit OpenedFile(std::string_view name) : file_(dict::file(name)) {
        if (file_.open() == dict::kFileNotFound) throw dict::DictError("the table " + std::string(name) + " is missing");
    }
    ~OpenedFile() { file_.close(); }
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;
    dict::File& operator*() { return file_; }
    dict::File* operator->() { return &file_; }

private:
    dict::File& file_;
};

inline std::string TrimmedRight(std::string_view s) { return std::string(rt::clipText(s)); }

// A date as mm/dd/yyyy; blank for no date (0).
inline std::string DateText(rt::LONG day) { return TrimmedRight(rt::formatPicture("@D2B", static_cast<int64_t>(day))); }

}  // namespace kel::reports::filing
