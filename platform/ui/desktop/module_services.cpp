// The desktop module's side of module.h: the library operations the windows call, each a call
// through the library's Services, and the module's one exported entry. Linked into
// libkelrpt-desktop.so only; a program that links the desktop archives has the operations
// themselves.
#include <stdexcept>

#include "platform/preview/desktop/desktop_preview.h"
#include "platform/ui/desktop/desktop.h"
#include "platform/ui/desktop/module.h"
#include "platform/ui/prompt_json.h"

namespace kel::ui::desktop::module {
namespace {
const Services* gServices = nullptr;  // the library's, set once by the entry

const Services& services() {
    // The entry sets them before any window code can run; a call before would be a fault of the
    // module's own static initialisation.
    if (gServices == nullptr) throw std::logic_error("the desktop module called the library before it was loaded");
    return *gServices;
}

std::unique_ptr<Ui> createDesktop(std::shared_ptr<Transcript> transcript) { return Desktop::create(std::move(transcript)); }

const Entries kEntries = [] {
    Entries e;
    e.createDesktop = &createDesktop;
    return e;
}();
}  // namespace
}  // namespace kel::ui::desktop::module

// No exception leaves the entry: a failure answers null, as a library of another build does.
extern "C" __attribute__((visibility("default"))) const kel::ui::desktop::module::Entries* kelrpt_desktop_module(
    const kel::ui::desktop::module::Services* library) {
    using namespace kel::ui::desktop::module;
    if (library == nullptr || library->abi != kModuleAbi || library->size != sizeof(Services)) return nullptr;
    if (gServices == nullptr) {
        gServices = library;
        try {
            kel::preview::useDesktopPreviewer();
        } catch (...) {
            gServices = nullptr;
            return nullptr;
        }
    }
    return &kEntries;
}

namespace {
using kel::ui::desktop::module::services;
}

// ---- platform/runtime ---------------------------------------------------------------------------
namespace kel::rt {
std::string upperAscii(std::string_view text) { return services().upperAscii(text); }
std::string_view trimSpaces(std::string_view text) { return services().trimSpaces(text); }
Picture Picture::parse(std::string_view text) { return services().pictureParse(text); }
int Picture::width() const { return (this->*services().pictureWidth)(); }
}  // namespace kel::rt

// ---- platform/os --------------------------------------------------------------------------------
namespace kel::os {
std::string makeScratchFolder(std::string_view prefix) { return services().makeScratchFolder(prefix); }
}  // namespace kel::os

// ---- platform/ui --------------------------------------------------------------------------------
namespace kel::ui {
Ui& current() { return services().current(); }
std::vector<Button> buttonsOf(const Message& m) { return services().buttonsOf(m); }
unsigned defaultButtonOf(const Message& m) { return services().defaultButtonOf(m); }
std::vector<std::string> linesOf(std::string_view text) { return services().linesOf(text); }
std::string plainLabel(std::string_view label) { return services().plainLabel(label); }
const std::vector<std::string>& TaggedList::ActionNames() { return services().taggedListActionNames(); }
bool TaggedList::tagged(std::size_t row) const { return (this->*services().taggedListTagged)(row); }
std::string TaggedList::locatorHeading() const { return (this->*services().taggedListLocatorHeading)(); }
std::string TaggedList::describe(std::size_t maxRows) const { return (this->*services().taggedListDescribe)(maxRows); }
}  // namespace kel::ui

namespace kel::ui::detail {
nlohmann::json describe(const Message& m) { return services().describeMessage(m); }
nlohmann::json describe(const TextPrompt& p) { return services().describeText(p); }
nlohmann::json describe(const NumberPrompt& p) { return services().describeNumber(p); }
nlohmann::json describe(const ChoicePrompt& p) { return services().describeChoice(p); }
nlohmann::json describe(const FilePrompt& p) { return services().describeFile(p); }
nlohmann::json describe(const Dialog& d) { return services().describeDialog(d); }
nlohmann::json describe(const ProgressPrompt& p) { return services().describeProgress(p); }
Message buttonsAsMessage(const Dialog& d) { return services().buttonsAsMessage(d); }
std::map<std::string, std::string> initialFields(const Dialog& d) { return services().initialFields(d); }
void record(Transcript* t, std::string_view kind, nlohmann::json rec) { services().record(t, kind, std::move(rec)); }
}  // namespace kel::ui::detail

// ---- platform/reportengine ----------------------------------------------------------------------
namespace kel::re {
const WindowLayout& findWindow(std::string_view module, std::string_view label) { return services().findWindow(module, label); }
std::string WindowControl::radioGroup() const { return (this->*services().windowControlRadioGroup)(); }
void playPage(const WmfPage& page, cairo_t* cr, double width, double height) { services().playPage(page, cr, width, height); }
WmfPage readWmfFile(const std::string& path) { return services().readWmfFile(path); }
void Report::setCopies(int copies) { (this->*services().reportSetCopies)(copies); }
}  // namespace kel::re

// ---- platform/preview ---------------------------------------------------------------------------
namespace kel::preview {
Settings settings() { return services().previewSettings(); }
void setWindowPreviewer(WindowPreviewer previewer) { services().setWindowPreviewer(std::move(previewer)); }
kel::ui::Message previewQuestion(std::size_t pageCount, const PreviewOptions& options) {
    return services().previewQuestion(pageCount, options);
}
}  // namespace kel::preview
