#pragma once
// The band log: one JSON line per printed band, the oracle of the report tests.
//
//   {"page": 1, "band": "?DETAILBAND", "controls": [{"label": "?FORM1098E:RCPTIN", "text": "123-45-6789"}]}
//
// What callers may rely on:
// - One entry per band in print order (the page header when its page starts, the page footer when
//   its page ends; a heading drawn again atop a continuation page once more, marked "repeated":
//   true); "controls" lists the visible controls that show a text (texts, strings,
//   check boxes as "[X]" or "[ ]", barcodes) with their formatted texts as printed, in the band's
//   print order. Rules, boxes and images are not listed. Captions without a label show "label": "".
// - The page-count mark "?PP?" stays in the entries until replacePageCountMark() is told the total
//   (AssgnPgOfPg does it together with the page files), so the log shows what the pages show.
// - A registered secret (registerSecret) never reaches the file: every occurrence in a text that
//   stands as a whole word (the whole text of the field that carries it, or a word of a longer
//   text) is written as "********"; a longer word or number that merely contains its characters
//   is written as it is.
// - Entries are kept in memory and appended to the log file by flushTo(), one write per report,
//   so a report's lines stay together when several reports share one process-wide log.
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kel::re {

struct BandLogEntry {
    int page = 0;
    std::string band;
    std::vector<std::pair<std::string, std::string>> controls;  // label, text
    bool repeated = false;  // a heading drawn again atop a continuation page ("repeated": true)
};

class BandLog {
public:
    void add(BandLogEntry entry);
    const std::vector<BandLogEntry>& entries() const { return entries_; }
    // Replaces the page-count mark in every text with the decimal total.
    void replacePageCountMark(int total);
    // The JSON lines, secrets masked, each ending in '\n'.
    std::string jsonLines() const;
    // Appends jsonLines() to `path` (created when missing) and forgets the entries. A failure to
    // open or write throws kel::Error naming the path.
    void flushTo(const std::string& path);
    void clear() { entries_.clear(); }

private:
    std::vector<BandLogEntry> entries_;
};

// Texts that must never reach a band log (PDF passwords, upload logins). Process-wide and
// thread-safe; an empty text is ignored. The list is the debug log's (Debuger::redact): a secret
// registered with either is masked in both.
void registerSecret(const std::string& secret);
// `text` as the debug log would write it: every registered secret and every "password=..." form
// replaced by "********".
std::string maskSecrets(const std::string& text);

// The process-wide band log file (the host's --bandlog FILE). Setting it truncates (or creates)
// the file, so a run's log holds that run only; an empty path turns it off. Thread-safe.
void setProcessBandLog(const std::string& path);
std::string processBandLog();

}  // namespace kel::re
