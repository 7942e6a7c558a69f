// The wizard's feature group and where its settings file lives.
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "platform/querywizard/querywizard.h"

namespace kel::qw {
namespace {

std::mutex featuresMutex;
QueryWizardFeatures processFeatures;

// A relative XDG_CONFIG_HOME is ignored and HOME is used instead, so /home/u gives
// /home/u/.config/kelrpt. The folder is only named here, not created.
std::filesystem::path settingsFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg && std::filesystem::path(xdg).is_absolute()) return std::filesystem::path(xdg) / "kelrpt";
    const char* home = std::getenv("HOME");
    if (home && *home) return std::filesystem::path(home) / ".config" / "kelrpt";
    throw kel::Error("query wizard: no settings folder for the settings file: neither XDG_CONFIG_HOME nor HOME is set");
}

}  // namespace

// Returns a copy made under the lock, so later setFeatures calls do not alter what the caller
// holds.
QueryWizardFeatures QWGetFeatures() {
    std::lock_guard<std::mutex> lock(featuresMutex);
    return processFeatures;
}

void setFeatures(const QueryWizardFeatures& features) {
    std::lock_guard<std::mutex> lock(featuresMutex);
    processFeatures = features;
}

std::string QWGetIniFileName(const QueryWizardFeatures& features) {
    const std::string_view configured = rt::clipText(features.CTSIniFile.CTSINIFILENAME);
    // A name of blanks only counts as none and gets the default.
    std::filesystem::path name(configured.find_first_not_of(' ') == std::string_view::npos
                                   ? std::string_view("QueryWizard.ini")
                                   : configured);
    const std::string_view owner = features.CTSAccess.OWNERID.clip();
    if (features.CTSIniFile.ADDOWNERIDTOINIFILENAME != 0 && !owner.empty()) {
        // A slash or blank in the owner ID throws, so the ID can change only the file name, not
        // the folder.
        for (char c : owner) {
            const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                            c == '_' || c == '-' || c == '.';
            if (!ok)
                throw kel::Error("query wizard: owner ID \"" + std::string(owner) +
                                 "\" may hold only letters, digits, '_', '-' and '.' to be part of the settings file name");
        }
        // The ID goes before the extension: conf/QueryWizard.ini with owner DEPT1 becomes
        // conf/QueryWizard_DEPT1.ini.
        name.replace_filename(name.stem().string() + "_" + std::string(owner) + name.extension().string());
    }
    // An absolute name skips this step, so it needs neither environment variable.
    if (name.is_relative())
        name = (features.CTSIniFile.SAVEINIINWINDOWSDIR != 0 ? settingsFolder() : std::filesystem::current_path()) / name;
    // Works on the text alone: a/../b.ini loses its detour, but links are not followed and the
    // file need not exist.
    return name.lexically_normal().string();
}

}  // namespace kel::qw
