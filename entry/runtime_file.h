#pragma once
// RtFile: a file whose structure is set while the program runs, as the dynamic file class builds
// it: driver, attributes, fields, memo and blob fields and keys, then fixFormat() before use.
//
// Drivers (by name, any letter case):
//   MEMORY  rows held in the object; an open always succeeds; the rows stay until the file is
//           emptied or destroyed (closing keeps them, as a memory file keeps its rows while the
//           program runs).
//   ASCII   plain text: one record per line, the line being the record's bytes (see below) with
//           trailing blanks removed.
//   BASIC   delimited text: one record per line, the fields in order, separated by commas, texts
//           in double quotes ("" inside is one quote).
//   DOS     fixed binary records: the record's bytes back to back.
//   SQLITE  only as the driver of a statement (sql()): the rows of an SQL result, run through the
//           dictionary's statement files on the connection named by the owner (empty: the
//           process's); every value of the statement is a bound parameter of the caller.
// The record's bytes: the fields in order, BYTE 1 byte, SHORT/USHORT 2, LONG/ULONG/DATE/TIME 4
// (little-endian), REAL 8, STRING/CSTRING/PSTRING their size, DECIMAL/PDECIMAL packed decimal of
// their digits and places; a GROUP takes no bytes of its own (its inner fields follow it).
//
// Files on disk are read whole when opened and written back, atomically (temporary name in the
// same folder, then rename), when a changed file is closed or flushed: a failed write leaves the
// old file as it was.
//
// Error codes are the runtime's: 2 the file does not exist, 5 access denied (open elsewhere with
// others denied), 33 no further record, 37 the file is not open, 47 a record does not fit the
// structure, 52 the file is open already, 75 a driver that this layer does not have (or an
// operation the driver cannot do), 90 a failure below (the text says which). lastErrorText()
// names the file and the reason.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/values.h"

namespace kel::entry {

using kel::rt::BYTE;
using kel::rt::LONG;
using kel::rt::ULONG;

namespace RtError {
inline constexpr int FileNotFound = 2;
inline constexpr int AccessDenied = 5;
inline constexpr int NoRecord = 33;
inline constexpr int NotOpen = 37;
inline constexpr int BadRecord = 47;
inline constexpr int AlreadyOpen = 52;
inline constexpr int BadDriver = 75;
inline constexpr int Below = 90;
}  // namespace RtError

struct RtField {
    std::string label, name, type, picture;
    LONG over = 0, dim = 0, fields = 0;
    ULONG size = 0, places = 0;
};
struct RtMemo {
    std::string label, name, type;  // type "MEMO" or "BLOB"
    BYTE binary = 0;
    ULONG size = 0;
};
struct RtKeyComponent {
    LONG field = 0;  // 1-based field number
    BYTE ascending = 1;
};
struct RtKey {
    std::string label, name, type = "KEY";  // "KEY" or "INDEX"
    BYTE dup = 0, nocase = 0, opt = 0, primary = 0;
    std::vector<RtKeyComponent> components;
};

class RtFile {
public:
    RtFile() = default;
    ~RtFile();
    RtFile(const RtFile&) = delete;
    RtFile& operator=(const RtFile&) = delete;

    std::string driver, owner, driverOptions, name, prefix;
    BYTE create = 0, reclaim = 0, encrypt = 0, oem = 0;
    LONG locale = -1, codepage = -1;
    std::vector<RtField> fields;
    std::vector<RtMemo> memos;  // field -1 is memos[0]
    std::vector<RtKey> keys;

    bool isMemory() const;
    // Fixes the structure: 0, 75 for an unknown driver, 47 for a field the record cannot hold.
    int fixFormat();
    void releaseFormat();
    bool formatFixed() const { return fixed_; }

    int open(int mode = 0x22);
    int createFile();   // an empty file (replacing one that exists); the file is not opened
    int emptyFile();    // removes every record of the open file
    int close();        // writes a changed file back; 0 or the write's code
    int flush();
    bool isOpen() const { return open_; }
    int openMode() const { return mode_; }
    void setStream(bool on) { stream_ = on; }

    int setStart();     // reading from the first record
    int next();         // 0 a record in the record buffer, 33 at the end
    int add();          // the record buffer as a new record (keys updated: kept in key order lazily)
    int append();       // the same without the keys
    int buildKeys();
    std::size_t records() const { return rows_.size(); }

    // The record buffer: one text per field, memos by their number from 1.
    std::vector<std::string>& record() { return record_; }
    std::vector<std::string>& memo() { return memo_; }
    void clearRecord();
    int findField(std::string_view name) const;  // 0-based, -1 none; upper-case, trailing blanks ignored
    // Converts the text to the field's type (numbers read as the runtime reads them, texts cut).
    void setField(std::size_t index, std::string_view value);
    std::string getField(std::size_t index) const { return record_.at(index); }
    std::size_t recordSize() const;
    std::string rawRecord() const;
    void setRawRecord(std::string_view bytes);  // cut to the record's size or padded with blanks

    // SQLITE: runs the statement; the result's columns become the fields (fixed), its rows the
    // records. 0 or the code.
    int sql(std::string_view statement);

    // True when both name the same stored rows: the same object, or the same driver on the same
    // file on disk (the same path after resolving links and ".."), with the same owner.
    bool sameStorageAs(const RtFile& other) const;

    const std::string& lastErrorText() const { return errorText_; }
    int lastError() const { return errorCode_; }

private:
    int fail(int code, std::string text);
    int load();
    int save();
    std::string upperDriver() const;

    bool fixed_ = false, open_ = false, exists_ = false, dirty_ = false, stream_ = false;
    int mode_ = 0;
    std::size_t cursor_ = 0;
    std::vector<std::vector<std::string>> rows_, rowMemos_;
    std::vector<std::string> record_, memo_;
    std::string errorText_;
    int errorCode_ = 0;
};

}  // namespace kel::entry
