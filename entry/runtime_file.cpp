/*
 * Keeps a table of text values in memory and converts it to and from the bytes or lines of a disk
 * file. The structure is checked first, then opening reads the whole file into rows, the read and
 * add calls copy single rows between the row list and one record buffer, and flushing or closing
 * writes changed rows back. An SQL result fills the same row list without a disk file. Loading and
 * saving borrow the record buffer for conversion, and a process-wide table of paths, guarded by a
 * mutex, keeps exclusively opened files from being opened through a second object.
 */
#include "entry/runtime_file.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include "entry/text_number.h"
#include "platform/dict/dict.h"
#include "platform/os/env.h"
#include "platform/os/os.h"
#include "platform/runtime/bcd.h"
#include "platform/runtime/decimal.h"
#include "platform/runtime/text.h"

namespace kel::entry {
namespace {

// A substring search, so that PDECIMAL is treated as DECIMAL. Other names that merely contain the
// word are stopped by knownType when the structure is fixed.
bool isDecimal(const std::string& type) { return kel::rt::upperAscii(kel::rt::clipText(type)).find("DECIMAL") != std::string::npos; }
bool isText(const std::string& t) {
    std::string u = kel::rt::upperAscii(kel::rt::clipText(t));
    return u == "STRING" || u == "CSTRING" || u == "PSTRING";
}
bool isGroup(const std::string& t) { return kel::rt::upperAscii(kel::rt::clipText(t)) == "GROUP"; }

// Bytes a field takes in the record.
std::size_t widthOf(const RtField& f) {
    // Type names are compared trimmed and in upper case here and in the other helpers, so "long "
    // and "LONG" give the same width.
    std::string t = kel::rt::upperAscii(kel::rt::clipText(f.type));
    if (t == "BYTE") return 1;
    if (t == "SHORT" || t == "USHORT") return 2;
    if (t == "LONG" || t == "ULONG" || t == "DATE" || t == "TIME" || t == "SREAL") return 4;
    if (t == "REAL") return 8;
    if (isText(t)) return f.size;
    // For decimals the size counts digits, not bytes, so the packed width has to be computed. For
    // texts the size is already the byte count.
    if (isDecimal(t)) return kel::rt::bcdSize(static_cast<int>(f.size));
    return 0;  // GROUP
}
// widthOf gives 0 for a name it does not know, which would drop the field from the record's bytes
// unnoticed. fixFormat therefore refuses every type that is not listed here.
bool knownType(const std::string& type) {
    static const char* known[] = {"BYTE", "SHORT", "USHORT", "LONG", "ULONG", "DATE", "TIME", "SREAL", "REAL",
                                  "STRING", "CSTRING", "PSTRING", "DECIMAL", "PDECIMAL", "GROUP"};
    std::string t = kel::rt::upperAscii(kel::rt::clipText(type));
    return std::find(std::begin(known), std::end(known), t) != std::end(known);
}

// Files opened with others denied all access (mode 12h), by their path.
std::mutex gDenyMutex;
// The map does not own the files. An entry has to be gone before its RtFile is destroyed, which
// the destructor ensures by closing. Hold gDenyMutex for every access.
std::map<std::string, const RtFile*>& deniedPaths() {
    static std::map<std::string, const RtFile*> m;
    return m;
}
// Gives different spellings of one path the same key, for instance "a/../b.dat" and "b.dat".
// weakly_canonical also accepts a path that does not exist yet; if it fails, the trimmed name
// itself is the key.
std::string pathKey(const std::string& name) {
    std::error_code ec;
    auto p = std::filesystem::weakly_canonical(std::filesystem::path(std::string(kel::rt::clipText(name))), ec);
    return ec ? std::string(kel::rt::clipText(name)) : p.string();
}

// Doubles each quote inside the text and wraps the result, so a"b is written as "a""b". splitCsv
// reverses this.
std::string csvQuote(const std::string& v) {
    std::string out = "\"";
    for (char c : v) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}
// Walks the line once, with inQuotes telling whether a comma separates fields or belongs to the
// text: "a,b",5 gives the two fields a,b and 5. An empty line gives one empty field, not none.
bool splitCsv(const std::string& line, std::vector<std::string>& out) {
    out.clear();
    std::string cur;
    bool quoted = false, inQuotes = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (inQuotes) {
            // Looks one character ahead: two quotes in a row inside a quoted text stand for one,
            // and the extra ++i steps over the second. This test has to come before the one for a
            // closing quote.
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') cur += '"', ++i;
            else if (c == '"') inQuotes = false;
            else cur += c;
        } else if (c == '"' && cur.empty() && !quoted) {
            inQuotes = quoted = true;
        } else if (c == ',') {
            out.push_back(cur);
            cur.clear();
            quoted = false;
        } else {
            cur += c;
        }
    }
    // A quote still open at the end of the line makes the line invalid, and load then refuses the
    // file.
    if (inQuotes) return false;
    out.push_back(cur);
    return true;
}

}  // namespace

// Closing writes back pending changes and takes this object out of the table of denied paths,
// which would otherwise keep a dangling pointer. The result of the write cannot be reported from
// here.
RtFile::~RtFile() {
    if (open_) close();
}

std::string RtFile::upperDriver() const { return kel::rt::upperAscii(kel::rt::clipText(driver)); }
bool RtFile::isMemory() const { return upperDriver() == "MEMORY"; }

// Returns the code it stores, so callers can record and leave in one statement. Successful calls
// other than fixFormat do not reset the stored error, so it is meaningful only after a call
// returned a nonzero code.
int RtFile::fail(int code, std::string text) {
    errorCode_ = code;
    errorText_ = std::move(text);
    return code;
}

// Checks driver, fields and keys before anything is stored, and stops at the first error with the
// format still unfixed. On success the record buffer is reset to empty values, so anything put
// into it earlier is lost.
int RtFile::fixFormat() {
    const std::string d = upperDriver();
    if (d != "MEMORY" && d != "ASCII" && d != "BASIC" && d != "DOS" && d != "SQLITE")
        return fail(RtError::BadDriver, "driver \"" + driver + "\" is not a driver of this file layer");
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const RtField& f = fields[i];
        if (!knownType(f.type))
            return fail(RtError::BadRecord, "field " + std::to_string(i + 1) + " (" + f.label + "): unknown type \"" + f.type + "\"");
        if ((isText(f.type) || isDecimal(f.type)) && f.size == 0)
            return fail(RtError::BadRecord, "field " + std::to_string(i + 1) + " (" + f.label + "): no size");
        // Limits a decimal to 31 digits, with no more places than digits: DECIMAL(7,2) passes,
        // DECIMAL(5,6) is refused.
        if (isDecimal(f.type) && (f.size > 31 || f.places > f.size))
            return fail(RtError::BadRecord, "field " + std::to_string(i + 1) + " (" + f.label + "): DECIMAL(" +
                                                std::to_string(f.size) + "," + std::to_string(f.places) + ") cannot be held");
    }
    // add() uses component numbers as indexes without checking them again, so each must lie
    // between 1 and the number of fields. Keys therefore have to be complete before the format is
    // fixed.
    for (const RtKey& k : keys)
        for (const RtKeyComponent& c : k.components)
            if (c.field < 1 || static_cast<std::size_t>(c.field) > fields.size())
                return fail(RtError::BadRecord, "key " + k.label + ": component field " + std::to_string(c.field) + " does not exist");
    fixed_ = true;
    record_.assign(fields.size(), std::string());
    memo_.assign(memos.size(), std::string());
    clearRecord();
    errorCode_ = 0;
    errorText_.clear();
    return 0;
}

// Drops only the mark; fields, rows and buffer stay. The next open() or createFile() runs
// fixFormat again and so checks the changed structure.
void RtFile::releaseFormat() { fixed_ = false; }

// Numeric fields start as "0" so that the buffer holds a readable number for each of them; texts
// and groups start empty.
void RtFile::clearRecord() {
    record_.assign(fields.size(), std::string());
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (!isText(fields[i].type) && !isGroup(fields[i].type)) record_[i] = "0";
    memo_.assign(memos.size(), std::string());
}

// Compares the label, not the name member. When two fields carry the same label, the first one is
// found.
int RtFile::findField(std::string_view n) const {
    const std::string want = kel::rt::upperAscii(kel::rt::clipText(n));
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (kel::rt::upperAscii(kel::rt::clipText(fields[i].label)) == want) return static_cast<int>(i);
    return -1;
}

// Brings the value into the form in which rows are kept, so that later comparisons and writes see
// uniform texts. An index beyond the fields throws std::out_of_range through at(), and a value for
// a GROUP is ignored.
void RtFile::setField(std::size_t index, std::string_view value) {
    const RtField& f = fields.at(index);
    std::string& slot = record_.at(index);
    if (isGroup(f.type)) return;
    if (isText(f.type)) {
        std::string s(value);
        // STRING may fill its whole size, while the other two text types keep one byte back: with
        // size 20, a STRING holds 20 bytes and a CSTRING 19.
        std::size_t room = kel::rt::upperAscii(kel::rt::clipText(f.type)) == "STRING" ? f.size : (f.size > 0 ? f.size - 1 : 0);
        s.resize(kel::rt::utf8CutLength(s, room));  // whole characters only
        slot = std::string(kel::rt::clipText(s));
        return;
    }
    if (isDecimal(f.type)) {
        try {
            // The value is fitted to the declared digits and places and stored with exactly that
            // many places. Text that cannot be converted becomes zero instead of raising an error.
            slot = kel::rt::Decimal::parse(value).fit(static_cast<int>(f.size), static_cast<int>(f.places)).toString(static_cast<int>(f.places));
        } catch (const kel::Error&) {
            slot = kel::rt::Decimal(0).toString(static_cast<int>(f.places));
        }
        return;
    }
    std::string t = kel::rt::upperAscii(kel::rt::clipText(f.type));
    if (t == "REAL" || t == "SREAL") {
        try {
            slot = kel::rt::Decimal::parse(value).toString();
        } catch (const kel::Error&) {
            slot = "0";
        }
        return;
    }
    // Integers wrap to the width of their type and are not limited to its range: 300 in a BYTE
    // becomes 44, and 40000 in a SHORT becomes -25536.
    LONG v = TextToNumber(value);
    if (t == "BYTE") v = static_cast<BYTE>(v);
    else if (t == "SHORT") v = static_cast<std::int16_t>(v);
    else if (t == "USHORT") v = static_cast<std::uint16_t>(v);
    slot = t == "ULONG" ? std::to_string(static_cast<ULONG>(v)) : std::to_string(v);
}

// Adds up the field widths without any alignment gaps: BYTE, LONG and STRING of size 20 make 1 + 4
// + 20 = 25 bytes.
std::size_t RtFile::recordSize() const {
    std::size_t n = 0;
    for (const RtField& f : fields) n += widthOf(f);
    return n;
}

// Builds the bytes from the record buffer in field order; setRawRecord is its counterpart and must
// use the same widths and order. Memos are not part of these bytes.
std::string RtFile::rawRecord() const {
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const RtField& f = fields[i];
        const std::string& v = record_[i];
        const std::size_t w = widthOf(f);
        std::string t = kel::rt::upperAscii(kel::rt::clipText(f.type));
        if (w == 0) continue;
        if (isText(t)) {
            std::string s(kel::rt::utf8Cut(v, w));
            // Fills the text up to its fixed width, since the buffer holds it without trailing
            // blanks. STRING is filled with blanks, the other text types with zero bytes.
            s.resize(w, t == "STRING" ? ' ' : '\0');
            out += s;
        } else if (isDecimal(t)) {
            std::vector<std::uint8_t> b(w);
            kel::rt::encodeBcd(kel::rt::Decimal::parse(v.empty() ? "0" : v), static_cast<int>(f.size), static_cast<int>(f.places), b);
            out.append(reinterpret_cast<const char*>(b.data()), b.size());
        } else if (t == "REAL") {
            double d = kel::rt::Decimal::parse(v.empty() ? "0" : v).toReal();
            out.append(reinterpret_cast<const char*>(&d), 8);
        } else if (t == "SREAL") {
            float d = static_cast<float>(kel::rt::Decimal::parse(v.empty() ? "0" : v).toReal());
            out.append(reinterpret_cast<const char*>(&d), 4);
        } else {
            std::int64_t n = std::stoll(v.empty() ? "0" : v);
            // Writes the lowest byte first, whatever the byte order of the machine: 258 in a SHORT
            // gives the bytes 02 01.
            for (std::size_t k = 0; k < w; ++k) out += static_cast<char>((n >> (8 * k)) & 0xFF);
        }
    }
    return out;
}

void RtFile::setRawRecord(std::string_view bytesIn) {
    std::string bytes(bytesIn.substr(0, std::min(bytesIn.size(), recordSize())));
    // Padding gives back the trailing blanks that save() strips from ASCII lines, and makes sure
    // every field below has its full width to read.
    bytes.resize(recordSize(), ' ');
    std::size_t at = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const RtField& f = fields[i];
        const std::size_t w = widthOf(f);
        std::string t = kel::rt::upperAscii(kel::rt::clipText(f.type));
        if (w == 0) continue;
        std::string_view b(bytes.data() + at, w);
        at += w;
        if (isText(t)) {
            std::string s(b);
            // The text ends at the first zero byte. Without one, find gives npos and the min keeps
            // the whole field.
            if (t != "STRING") s = s.substr(0, std::min(s.find('\0'), s.size()));
            record_[i] = std::string(kel::rt::clipText(s));
        } else if (isDecimal(t)) {
            try {
                record_[i] = kel::rt::decodeBcd({reinterpret_cast<const std::uint8_t*>(b.data()), w}, static_cast<int>(f.size),
                                                static_cast<int>(f.places))
                                 .toString(static_cast<int>(f.places));
            } catch (const kel::Error&) {
                record_[i] = kel::rt::Decimal(0).toString(static_cast<int>(f.places));
            }
        } else if (t == "REAL") {
            double d;
            // Copied with memcpy because the field can start at any offset in the record, so the
            // bytes may not be aligned for a double.
            std::memcpy(&d, b.data(), 8);
            record_[i] = kel::rt::Decimal::fromReal(d, 6).toString();
        } else if (t == "SREAL") {
            float d;
            std::memcpy(&d, b.data(), 4);
            record_[i] = kel::rt::Decimal::fromReal(d, 6).toString();
        } else {
            // The bytes are gathered unsigned and the sign is applied afterwards by narrowing. FF
            // FF therefore reads as -1 for a SHORT but as 65535 for a USHORT.
            std::uint64_t n = 0;
            for (std::size_t k = 0; k < w; ++k) n |= static_cast<std::uint64_t>(static_cast<unsigned char>(b[k])) << (8 * k);
            std::int64_t v = static_cast<std::int64_t>(n);
            if (t == "SHORT") v = static_cast<std::int16_t>(n);
            else if (t == "LONG" || t == "DATE" || t == "TIME") v = static_cast<std::int32_t>(n);
            record_[i] = std::to_string(v);
        }
    }
}

int RtFile::load() {
    rows_.clear();
    rowMemos_.clear();
    const std::string d = upperDriver();
    const std::string path(kel::rt::clipText(name));
    std::string data;
    if (kel::os::readWhole(path, data) != 0) return fail(RtError::FileNotFound, path + ": the file does not exist");
    // setRawRecord and setField write into the record buffer, which serves as work space for each
    // row here. The caller's content is put back once all rows are read.
    auto saved = record_;
    if (d == "DOS") {
        const std::size_t size = recordSize();
        // A size of 0 is refused first, because the remainder would divide by zero and the loop
        // below would never advance. With records of 10 bytes, a file of 25 bytes is refused as a
        // whole.
        if (size == 0 || data.size() % size != 0)
            return fail(RtError::BadRecord, path + ": " + std::to_string(data.size()) + " bytes are not whole records of " +
                                                std::to_string(size) + " bytes");
        for (std::size_t at = 0; at < data.size(); at += size) {
            setRawRecord(std::string_view(data).substr(at, size));
            rows_.push_back(record_);
        }
    } else {
        std::size_t at = 0;
        std::vector<std::string> parts;
        std::size_t lineNo = 0;
        // A line break at the very end adds no empty record, and a last line without a break still
        // counts: "a\r\nb" and "a\r\nb\r\n" both give two records.
        while (at < data.size()) {
            std::size_t nl = data.find('\n', at);
            std::string line = data.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
            at = nl == std::string::npos ? data.size() : nl + 1;
            ++lineNo;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (d == "ASCII") {
                setRawRecord(line);
            } else {
                // Too many values are an error, but too few are accepted: the buffer is cleared
                // before each line, so the missing fields keep their empty or zero value.
                if (!splitCsv(line, parts) || parts.size() > fields.size())
                    return fail(RtError::BadRecord, path + ": line " + std::to_string(lineNo) + " does not hold the file's fields");
                clearRecord();
                for (std::size_t i = 0; i < parts.size(); ++i) setField(i, parts[i]);
            }
            rows_.push_back(record_);
        }
    }
    // The disk formats carry no memos, so each loaded row gets empty ones. rowMemos_ must have
    // exactly one entry per row, because next() uses the same index for both lists.
    rowMemos_.assign(rows_.size(), std::vector<std::string>(memos.size()));
    record_ = saved;
    return 0;
}

// Turns all rows into one text and replaces the file with it. An unchanged file is not written at
// all. rawRecord reads the record buffer, so each row is placed there in turn and the caller's
// content restored before the write can fail.
int RtFile::save() {
    if (!dirty_ || isMemory()) return 0;
    const std::string d = upperDriver();
    const std::string path(kel::rt::clipText(name));
    auto saved = record_;
    std::string out;
    for (const auto& row : rows_) {
        record_ = row;
        if (d == "DOS") {
            out += rawRecord();
        } else if (d == "ASCII") {
            out += std::string(kel::rt::clipText(rawRecord())) + "\r\n";
        } else {
            std::string line;
            for (std::size_t i = 0; i < fields.size(); ++i) {
                if (i) line += ",";
                // A GROUP is written as an empty column. That keeps the positions of the following
                // values in step with the field numbers that load() uses.
                line += isText(fields[i].type) ? csvQuote(row[i]) : row[i];
            }
            out += line + "\r\n";
        }
    }
    record_ = saved;
    try {
        kel::os::writeFileAtomically(path, out);
    } catch (const kel::Error& e) {
        return fail(RtError::Below, e.what());
    }
    // Cleared only after the write succeeded, so after a failure the rows still count as changed
    // and a further flush() tries again.
    dirty_ = false;
    return 0;
}

// Fixes the format if needed, then checks and loads before any open state is set, so a failed open
// leaves the object closed. Reading starts at the first record.
int RtFile::open(int mode) {
    if (!fixed_) {
        int rc = fixFormat();
        if (rc) return rc;
    }
    if (open_) return fail(RtError::AlreadyOpen, std::string(kel::rt::clipText(name)) + ": the file is open already");
    if (upperDriver() == "SQLITE") return fail(RtError::BadDriver, "the SQLITE driver holds only the rows of a statement");
    if (!isMemory()) {
        const std::string key = pathKey(name);
        {
            std::lock_guard<std::mutex> lock(gDenyMutex);
            auto it = deniedPaths().find(key);
            if (it != deniedPaths().end() && it->second != this)
                return fail(RtError::AccessDenied, key + ": the file is open elsewhere with others denied");
        }
        if (int rc = load()) return rc;
        // The high digit of the mode holds the sharing: 12h gives 10h and denies others, the
        // default 22h gives 20h and does not. The path is entered only after a successful load, so
        // a failed open blocks nobody.
        if ((mode & 0xF0) == 0x10) {
            std::lock_guard<std::mutex> lock(gDenyMutex);
            deniedPaths()[key] = this;
        }
    } else if (!exists_) {
        // Reached only while a memory file has not been created or opened before. Later opens skip
        // this and find the rows as they were.
        rows_.clear();
        rowMemos_.clear();
    }
    exists_ = true;
    open_ = true;
    mode_ = mode;
    cursor_ = 0;
    return 0;
}

int RtFile::createFile() {
    if (!fixed_) {
        int rc = fixFormat();
        if (rc) return rc;
    }
    rows_.clear();
    rowMemos_.clear();
    exists_ = true;
    if (isMemory()) return 0;
    if (upperDriver() == "SQLITE") return fail(RtError::BadDriver, "the SQLITE driver holds only the rows of a statement");
    try {
        kel::os::writeFileAtomically(std::string(kel::rt::clipText(name)), "");
    } catch (const kel::Error& e) {
        return fail(RtError::Below, e.what());
    }
    return 0;
}

// Changes only the rows in memory. Marking the file as changed is what makes the next flush or
// close write the empty content to disk.
int RtFile::emptyFile() {
    if (!open_) return fail(RtError::NotOpen, std::string(kel::rt::clipText(name)) + ": the file is not open");
    rows_.clear();
    rowMemos_.clear();
    cursor_ = 0;
    dirty_ = true;
    return 0;
}

int RtFile::flush() {
    stream_ = false;
    return save();
}

// Closing a closed file is harmless and returns 0. The result of the write is kept while the path
// is released, so a failed write still frees the path for others.
int RtFile::close() {
    if (!open_) return 0;
    int rc = save();
    open_ = false;
    std::lock_guard<std::mutex> lock(gDenyMutex);
    // The key is computed again from the name, so the name must stay unchanged while the file is
    // open, or the entry is not found. Only an entry made by this object is removed.
    auto it = deniedPaths().find(pathKey(name));
    if (it != deniedPaths().end() && it->second == this) deniedPaths().erase(it);
    return rc;
}

int RtFile::setStart() {
    if (!open_) return fail(RtError::NotOpen, std::string(kel::rt::clipText(name)) + ": the file is not open");
    cursor_ = 0;
    return 0;
}

// Copies the row and its memos into the buffers, so changing the buffers does not change the
// stored row. At the end the buffers keep the last record read.
int RtFile::next() {
    if (!open_) return fail(RtError::NotOpen, std::string(kel::rt::clipText(name)) + ": the file is not open");
    if (cursor_ >= rows_.size()) return fail(RtError::NoRecord, "no further record");
    record_ = rows_[cursor_];
    memo_ = rowMemos_[cursor_];
    ++cursor_;
    return 0;
}

// Adds the row and its memos together to keep both lists the same length. The read position does
// not move, so a reader that had reached the end gets the new record from its next call.
int RtFile::append() {
    if (!open_) return fail(RtError::NotOpen, std::string(kel::rt::clipText(name)) + ": the file is not open");
    rows_.push_back(record_);
    rowMemos_.push_back(memo_);
    dirty_ = true;
    return 0;
}

// Appends first and checks afterwards, taking the row off again if a unique key has its values
// already. Each unique key is compared with all earlier rows, so the cost of an add grows with the
// file.
int RtFile::add() {
    if (int rc = append()) return rc;
    for (const RtKey& k : keys) {
        if (k.dup || k.components.empty()) continue;
        // A unique key refuses a second record of the same key values.
        for (std::size_t r = 0; r + 1 < rows_.size(); ++r) {
            // Two records collide only when every component matches. A nocase key ignores letter
            // case and trailing blanks, so "abc" equals "ABC "; other keys compare the stored
            // texts exactly.
            bool same = true;
            for (const auto& c : k.components) {
                const std::string& a = rows_[r][static_cast<std::size_t>(c.field - 1)];
                const std::string& b = record_[static_cast<std::size_t>(c.field - 1)];
                same = same && (k.nocase ? kel::rt::upperAscii(kel::rt::clipText(a)) == kel::rt::upperAscii(kel::rt::clipText(b)) : a == b);
            }
            if (same) {
                rows_.pop_back();
                rowMemos_.pop_back();
                return fail(40, "key " + k.label + ": a record with these values exists already");
            }
        }
    }
    return 0;
}

int RtFile::buildKeys() {
    if (!open_) return fail(RtError::NotOpen, std::string(kel::rt::clipText(name)) + ": the file is not open");
    return 0;  // the keys are searched in the rows themselves; nothing is kept to rebuild
}

// Runs the statement and replaces fields and rows with its result, leaving the file open before
// the first record. This is the way to open a SQLITE file, since open() refuses that driver. It
// needs no fixFormat, as the structure comes from the result.
int RtFile::sql(std::string_view statement) {
    if (upperDriver() != "SQLITE") return fail(RtError::BadDriver, "driver \"" + driver + "\" runs no SQL statement");
    kel::dict::StatementFile st;
    st.setDriver(driver);
    std::string conn(kel::rt::clipText(owner));
    if (!conn.empty()) conn = kel::dict::connectTextFor(conn);
    st.setOwner(conn);
    if (st.run(statement) != kel::dict::kNoError) {
        const auto& e = kel::dict::lastError();
        return fail(RtError::Below, e.driverMessage.empty() ? e.message : e.driverMessage);
    }
    fields.clear();
    for (const kel::dict::ColumnDef& c : st.record().fields()) {
        RtField f;
        f.label = c.name;
        switch (c.kind) {
        case kel::dict::ColumnDef::Kind::Integer:
        case kel::dict::ColumnDef::Kind::Date:
        case kel::dict::ColumnDef::Kind::Time: f.type = "LONG"; f.size = 4; break;
        // An amount column without a size becomes DECIMAL(15,2), just as a text column without one
        // gets 255 bytes. A size of 0 would leave no room for the values.
        case kel::dict::ColumnDef::Kind::Amount: f.type = "DECIMAL"; f.size = c.size ? static_cast<ULONG>(c.size) : 15; f.places = 2; break;
        case kel::dict::ColumnDef::Kind::Real: f.type = "REAL"; f.size = 8; break;
        case kel::dict::ColumnDef::Kind::Text: f.type = "STRING"; f.size = c.size ? static_cast<ULONG>(c.size) : 255; break;
        }
        fields.push_back(f);
    }
    fixed_ = true;
    clearRecord();
    rows_.clear();
    while (st.next() == kel::dict::kNoError) {
        // Going through setField gives SQL values the same form as values read from disk: cut to
        // size, with fixed decimal places.
        for (std::size_t i = 0; i < fields.size(); ++i) setField(i, st.record().getText(fields[i].label));
        rows_.push_back(record_);
    }
    st.close();
    rowMemos_.assign(rows_.size(), std::vector<std::string>(memos.size()));
    open_ = true;
    exists_ = true;
    cursor_ = 0;
    // The loop above left the last row in the buffer; the caller should see an empty record until
    // next() is called.
    clearRecord();
    return 0;
}

// Memory files share rows only when they are the same object, even under equal names. Driver names
// are compared without regard to case, owners exactly apart from trailing blanks.
bool RtFile::sameStorageAs(const RtFile& other) const {
    if (this == &other) return true;
    if (isMemory() || other.isMemory()) return false;
    if (upperDriver() != other.upperDriver()) return false;
    if (kel::rt::clipText(owner) != kel::rt::clipText(other.owner)) return false;
    return pathKey(name) == pathKey(other.name);
}

}  // namespace kel::entry
