/*
 * Gives tests a temporary folder that removes itself, little-endian access to byte vectors, small
 * metafiles assembled in memory, and a way to run external programs. A test chains rec calls and
 * finishes with bytes, which lays out the headers, appends the records and fills in the sizes
 * known only at the end. The result can go through writeBytes into a ScratchDir and on to a tool
 * through runTool, whose output file readBytes can load. toolExists tells a test beforehand
 * whether the tool is on PATH.
 */
#pragma once
// Helpers of the page-image tests: a scratch folder, file bytes, a hand-made metafile builder
// that knows the format but not the writer, and running a tool with an argv.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" char** environ;

namespace kel::re::test {

class ScratchDir {
public:
    ScratchDir() {
        std::string t = (std::filesystem::temp_directory_path() / "kel-wmf-XXXXXX").string();
        // mkdtemp writes the unique name over the X's in t's own buffer, so the path may be taken
        // from t only afterwards.
        if (!::mkdtemp(t.data())) throw std::runtime_error("mkdtemp failed");
        path_ = t;
    }
    ~ScratchDir() {
        std::error_code ec;
        // The error_code overload reports a failed removal through ec instead of throwing
        // filesystem_error out of the destructor; the failure is ignored.
        std::filesystem::remove_all(path_, ec);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A file that cannot be opened gives an empty vector, just like an empty file.
inline std::vector<std::uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::string& path, const std::vector<std::uint8_t>& b) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Low byte first: 34 12 reads as 0x1234. at() throws when either byte lies past the end.
inline std::uint16_t word(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}
inline std::uint32_t dword(const std::vector<std::uint8_t>& b, std::size_t at) {
    return word(b, at) | (static_cast<std::uint32_t>(word(b, at + 2)) << 16);
}
// Overwrites in place and does not grow the vector, so the caller must size it first.
inline void putWord(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
    b.at(at) = static_cast<std::uint8_t>(v);
    b.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
}
inline void putDword(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    putWord(b, at, static_cast<std::uint16_t>(v));
    putWord(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}

// Builds a placeable metafile record by record, straight from the format's layouts.
class RawWmf {
public:
    RawWmf& rec(std::uint16_t function, std::vector<std::uint16_t> params) {
        records_.push_back({function, std::move(params)});
        return *this;
    }
    // Packs bytes (a text, a DIB) into little-endian words, padded with a zero byte.
    static std::vector<std::uint16_t> words(const std::string& s) {
        std::vector<std::uint16_t> w;
        for (std::size_t i = 0; i < s.size(); i += 2) {
            const auto lo = static_cast<std::uint8_t>(s[i]);
            // An odd length gets a zero high byte: "ABC" becomes 0x4241, 0x0043.
            const auto hi = i + 1 < s.size() ? static_cast<std::uint8_t>(s[i + 1]) : 0;
            w.push_back(static_cast<std::uint16_t>(lo | (hi << 8)));
        }
        return w;
    }
    std::vector<std::uint8_t> bytes(std::int16_t right, std::int16_t bottom, std::uint16_t inch,
                                    std::uint16_t objects) const {
        std::vector<std::uint8_t> b(40, 0);
        putDword(b, 0, 0x9AC6CDD7);
        putWord(b, 10, static_cast<std::uint16_t>(right));
        putWord(b, 12, static_cast<std::uint16_t>(bottom));
        putWord(b, 14, inch);
        std::uint16_t sum = 0;
        // The checksum XORs the ten words before it, so every field in bytes 0 to 19 must be set
        // by now.
        for (int i = 0; i < 10; ++i) sum ^= word(b, 2 * i);
        putWord(b, 20, sum);
        putWord(b, 22, 1);
        putWord(b, 24, 9);
        putWord(b, 26, 0x0300);
        putWord(b, 32, objects);
        std::uint32_t maxRecord = 3;
        auto add = [&](std::uint16_t f, const std::vector<std::uint16_t>& p) {
            const std::size_t at = b.size();
            b.resize(at + 6 + 2 * p.size());
            // Record sizes count words, including the size's own two and the function: two
            // parameters give 5.
            putDword(b, at, static_cast<std::uint32_t>(3 + p.size()));
            putWord(b, at + 4, f);
            for (std::size_t i = 0; i < p.size(); ++i) putWord(b, at + 6 + 2 * i, p[i]);
            maxRecord = std::max<std::uint32_t>(maxRecord, static_cast<std::uint32_t>(3 + p.size()));
        };
        for (const auto& [f, p] : records_) add(f, p);
        add(0, {});
        // The size in words leaves out the 22-byte placeable header. With only the closing record,
        // 46 bytes give (46 - 22) / 2 = 12.
        putDword(b, 28, static_cast<std::uint32_t>((b.size() - 22) / 2));
        putDword(b, 34, maxRecord);
        return b;
    }

private:
    std::vector<std::pair<std::uint16_t, std::vector<std::uint16_t>>> records_;
};

// Runs argv[0] (searched on PATH) with stdout and stderr sent to `output`; answers the exit
// status, or -1 when the program could not be started.
inline int runTool(const std::vector<std::string>& argv, const std::string& output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Must follow the open: stderr then shares stdout's file offset, and the two streams do not
    // overwrite each other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return -1;
    // A tool ended by a signal has no exit status and also answers -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Tries each PATH entry in turn, skipping empty ones, and falls back to two standard folders when
// PATH is unset.
inline bool toolExists(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string p = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= p.size()) {
        const std::size_t end = p.find(':', start);
        const std::string dir = p.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

}  // namespace kel::re::test
