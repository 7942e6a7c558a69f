// The library's side of module.h: openDesktop() loads the desktop module from the folder that
// holds this library, once, and hands it the library's operations. Linked into libkelrpt.so
// only (target kel_ui_desktop_loader), which so maps no Qt until a window is asked for.
#include <dlfcn.h>
#include <unistd.h>

#include <mutex>

#include "platform/runtime/error.h"
#include "platform/ui/desktop/desktop.h"
#include "platform/ui/desktop/module.h"
#include "platform/ui/prompt_json.h"

namespace kel::ui {
namespace {
using desktop::module::Entries;
using desktop::module::EntryFunction;
using desktop::module::Services;

Services libraryServices() {
    Services s;
    s.upperAscii = &kel::rt::upperAscii;
    s.trimSpaces = &kel::rt::trimSpaces;
    s.pictureParse = &kel::rt::Picture::parse;
    s.pictureWidth = &kel::rt::Picture::width;
    s.makeScratchFolder = &kel::os::makeScratchFolder;
    s.current = &current;
    s.buttonsOf = &buttonsOf;
    s.defaultButtonOf = &defaultButtonOf;
    s.linesOf = &linesOf;
    s.plainLabel = &plainLabel;
    s.describeMessage = [](const Message& m) { return detail::describe(m); };
    s.describeText = [](const TextPrompt& p) { return detail::describe(p); };
    s.describeNumber = [](const NumberPrompt& p) { return detail::describe(p); };
    s.describeChoice = [](const ChoicePrompt& p) { return detail::describe(p); };
    s.describeFile = [](const FilePrompt& p) { return detail::describe(p); };
    s.describeDialog = [](const Dialog& d) { return detail::describe(d); };
    s.describeProgress = [](const ProgressPrompt& p) { return detail::describe(p); };
    s.buttonsAsMessage = &detail::buttonsAsMessage;
    s.initialFields = &detail::initialFields;
    s.record = &detail::record;
    s.taggedListActionNames = &TaggedList::ActionNames;
    s.taggedListTagged = &TaggedList::tagged;
    s.taggedListLocatorHeading = &TaggedList::locatorHeading;
    s.taggedListDescribe = &TaggedList::describe;
    s.findWindow = &kel::re::findWindow;
    s.windowControlRadioGroup = &kel::re::WindowControl::radioGroup;
    s.playPage = [](const kel::re::WmfPage& page, cairo_t* cr, double width, double height) {
        kel::re::playPage(page, cr, width, height);
    };
    s.readWmfFile = &kel::re::readWmfFile;
    s.reportSetCopies = &kel::re::Report::setCopies;
    s.previewSettings = &kel::preview::settings;
    s.setWindowPreviewer = &kel::preview::setWindowPreviewer;
    s.previewQuestion = &kel::preview::previewQuestion;
    return s;
}

// The folder of the file this code was loaded from (libkelrpt.so), with its closing '/'.
std::string ownFolder() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&libraryServices), &info) == 0 || info.dli_fname == nullptr)
        throw kel::Error("the desktop interface cannot be loaded: the library does not find the file it was loaded from");
    std::string path = info.dli_fname;
    if (!path.empty() && path.front() != '/') {
        // Loaded by a relative name: relative to the working folder of the program's start.
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd) != nullptr) path = std::string(cwd) + "/" + path;
    }
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// The module's entries, loaded at the first call and kept for the process (its windows and the
// previewer it installs may be in use until the end).
const Entries& loadModule() {
    static std::mutex mutex;
    static const Entries* loaded = nullptr;
    static const Services services = libraryServices();
    std::lock_guard<std::mutex> lock(mutex);
    if (loaded != nullptr) return *loaded;
    const std::string path = ownFolder() + desktop::module::kModuleFile;
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = ::dlerror();
        throw kel::Error("the desktop interface cannot be loaded: " + std::string(why != nullptr ? why : path));
    }
    auto entry = reinterpret_cast<EntryFunction>(::dlsym(handle, desktop::module::kModuleEntry));
    const Entries* entries = entry != nullptr ? entry(&services) : nullptr;
    if (entry == nullptr) ::dlclose(handle);
    if (entries == nullptr || entries->abi != desktop::module::kModuleAbi || entries->size != sizeof(Entries)) {
        throw kel::Error("the desktop interface cannot be loaded: " + path + " is not the desktop module of this library's build");
    }
    loaded = entries;
    return *loaded;
}
}  // namespace

std::unique_ptr<Ui> openDesktop(std::shared_ptr<Transcript> transcript) {
    return loadModule().createDesktop(std::move(transcript));
}

}  // namespace kel::ui
