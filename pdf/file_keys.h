#pragma once
// KeptFileKeys: while one is open, the file key of every AES-256 encrypted PDF the reports'
// creation path writes (GeneratePdf without the tools pass, and the streamed PDF) is kept in it
// under the file's name, so the caller that merges the files it had written opens each with its
// key instead of deriving the key from the password again (most of the cost of opening such a
// file). The keys stay in memory only, and are wiped when the object goes (or when taken).
//
// What callers may rely on:
// - One object keeps at a time (process-wide): opening a second one while one is open keeps in the
//   newer until it goes, then in the older again.
// - take() answers the key of the last file written under that name (names compared as written,
//   after making them absolute and normal) and forgets it; an empty key when none was kept. A key
//   answers for the file as it was written: the reader checks it against the file (a file
//   replaced since is read with its password instead).
#include <map>
#include <string>

#include "platform/pdfmake/pdfmake.h"

namespace kel::pdf {

class KeptFileKeys {
public:
    KeptFileKeys();
    ~KeptFileKeys();
    KeptFileKeys(const KeptFileKeys&) = delete;
    KeptFileKeys& operator=(const KeptFileKeys&) = delete;

    kel::pdfmake::FileKey take(const std::string& file);

    // The writers' side: keeps the key of file in the open object, if there is one (an empty key:
    // the file is not encrypted, and a key kept for an earlier file of that name is forgotten).
    static void keep(const std::string& file, const kel::pdfmake::FileKey& key);

private:
    KeptFileKeys* outer_ = nullptr;
    std::map<std::string, kel::pdfmake::FileKey> keys_;
};

}  // namespace kel::pdf
