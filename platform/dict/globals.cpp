/*
 * Fills the global settings through a caller's reader function and puts them back to their
 * starting values. Numbers pass through number(), which refuses text it cannot use, while texts
 * are taken as they come.
 */
#include "platform/dict/globals.h"

#include <charconv>
#include <limits>

#include "platform/dict/dict.h"
#include "platform/runtime/error.h"

namespace kel::dict {

namespace {

// The default goes to the reader as text, so an absent key comes back as a number that parses; a
// blank value gives the default as well. Only spaces are trimmed. "12x" stops before the end and
// throws, and so does a number outside T's range, such as -1 for an unsigned T.
template <class T>
T number(const SettingReader& get, std::string_view section, std::string_view key, T defaultValue) {
    std::string text = get(section, key, std::to_string(defaultValue));
    std::string_view t = text;
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    if (t.empty()) return defaultValue;
    long long v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || end != t.data() + t.size() || v < std::numeric_limits<T>::min() ||
        v > std::numeric_limits<T>::max())
        throw kel::Error("settings [" + std::string(section) + "] " + std::string(key) + " = \"" + text +
                         "\": not a whole number from " + std::to_string(std::numeric_limits<T>::min()) +
                         " to " + std::to_string(std::numeric_limits<T>::max()));
    return static_cast<T>(v);
}

}  // namespace

void ThrowNoCurrentEntry() { throw kel::Error("queue PUT: no current entry (GET or ADD one first)"); }

std::string FilePath::SQLConnectString() { return connectString(); }

// Assigns setting by setting, so when a number is refused the ones before it are already set and
// the ones after it keep their old values.
void LoadSettings(const SettingReader& get) {
    GLO::UseSQL = number<BYTE>(get, "Database", "UseSQL", 1);
    GLO::SQLReportManager = number<BYTE>(get, "Database", "SQLReportManager", 0);
    GLO::ShowDebug = number<BYTE>(get, "Preferences", "ShowDebug", 0);
    GLO::SvcBureau = number<BYTE>(get, "Preferences", "SvcBureau", 0);
    GLO::DevMode = number<BYTE>(get, "Preferences", "DevMode", 0);
    GLO::DisplayTaxYear = number<LONG>(get, "Preferences", "DisplayTaxYear", 0);
    GLO::ProgramTaxYear = number<LONG>(get, "Preferences", "ProgramTaxYear", 0);
    GLO::ProgramVersion = get("Preferences", "ProgramVersion", "");
    UserName_ = get("Preferences", "UserName", "");
    FilePath::DefaultPathPDF = get("Preferences", "DefaultPathPDF", "");
    FilePath::ResourcePath = get("Preferences", "ResourcePath", "");
    FilePath::SQLReportManagerPath = get("Preferences", "SQLReportManagerPath", "");
    std::string connect = get("Database", "SQLConnectString", "");
    // An empty or absent connect string leaves the one already in force.
    if (!connect.empty()) setConnectString(connect);
}

// Keeps no list of its own, so a new global needs a line here or its value survives the reset. The
// connect string is not reset.
void ResetGlobals() {
    GLO::SystemINI.clear();
    // The one number here that does not go back to 0; it matches the default in LoadSettings.
    GLO::UseSQL = 1;
    GLO::SQLReportManager = 0;
    GLO::ShowDebug = 0;
    GLO::FilterFilerID = 0;
    GLO::FilterPayerType = 0;
    GLO::FilterSessionType = 0;
    GLO::DisplayTaxYear = 0;
    GLO::ProgramTaxYear = 0;
    GLO::ProgramVersion.clear();
    GLO::EFileJobType = 0;
    GLO::SvcBureau = 0;
    GLO::DevMode = 0;
    GLO::ShowXtraAmt = 0;
    GLO::TitleXtraAmt.clear();
    GLO::CustomNote = "";
    GLO::PassQueue.free();
    GLO::ActivePayerTypes.free();
    GLO::FormQ.free();
    GLO::CurrentQuery.clear();
    GLO::CurrentQueryDesc.clear();
    FilePath::DefaultPathPDF.clear();
    FilePath::ResourcePath.clear();
    FilePath::SQLReportManagerPath.clear();
    ThreadMan::PrimaryFormType = 0;
    ThreadMan::PrimaryFormName = "";
    ThreadMan::PrimaryThread = 0;
    GlobalRequest = 0;
    GlobalResponse = 0;
    UserName_.clear();
    // With the system record back at its defaults, SetVersionMgr() answers nullptr again until one
    // is loaded.
    SYSTEMID::RECORD = SystemRecord{};
}

}  // namespace kel::dict
