#pragma once
// Internal to platform/ui/desktop: what libkelrpt.so and its desktop module (libkelrpt-desktop.so,
// the windows of desktop/ and platform/preview/desktop/ with Qt) hand each other.
//
// The module holds the windows and nothing else of the library: every library operation its code
// calls is defined in the module (module_services.cpp) as a call through the Services the library
// gives it when it loads the module (module_loader.cpp), so the process keeps one copy of every
// platform object and global (the interface in use, the previewer's settings, the scratch folders
// removed at exit). A library operation the windows start to call is added here, in both files;
// the module is linked with --no-undefined, so one that is missing fails its link.
//
// The module exports one symbol, kModuleEntry, a function taking the library's Services and
// answering the module's Entries, or null when the Services are not of the module's own build
// (kModuleAbi or the size differs).
#include <cairo.h>

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/os/os.h"
#include "platform/preview/preview.h"
#include "platform/reportengine/layout.h"
#include "platform/reportengine/page_player.h"
#include "platform/reportengine/report.h"
#include "platform/reportengine/wmf_reader.h"
#include "platform/runtime/picture.h"
#include "platform/runtime/text.h"
#include "platform/ui/tagged_list.h"
#include "platform/ui/ui.h"

namespace kel::ui::desktop::module {

// Raised whenever Services or Entries change shape or meaning.
constexpr unsigned kModuleAbi = 1;
// The file name of the module, in the folder of libkelrpt.so, and its one exported symbol.
constexpr const char* kModuleFile = "libkelrpt-desktop.so";
constexpr const char* kModuleEntry = "kelrpt_desktop_module";

// The library operations the module's code calls, each the library's own.
struct Services {
    unsigned abi = kModuleAbi;
    std::size_t size = sizeof(Services);
    // platform/runtime
    std::string (*upperAscii)(std::string_view);
    std::string_view (*trimSpaces)(std::string_view);
    kel::rt::Picture (*pictureParse)(std::string_view);
    int (kel::rt::Picture::*pictureWidth)() const;
    // platform/os
    std::string (*makeScratchFolder)(std::string_view);
    // platform/ui
    Ui& (*current)();
    std::vector<Button> (*buttonsOf)(const Message&);
    unsigned (*defaultButtonOf)(const Message&);
    std::vector<std::string> (*linesOf)(std::string_view);
    std::string (*plainLabel)(std::string_view);
    nlohmann::json (*describeMessage)(const Message&);
    nlohmann::json (*describeText)(const TextPrompt&);
    nlohmann::json (*describeNumber)(const NumberPrompt&);
    nlohmann::json (*describeChoice)(const ChoicePrompt&);
    nlohmann::json (*describeFile)(const FilePrompt&);
    nlohmann::json (*describeDialog)(const Dialog&);
    nlohmann::json (*describeProgress)(const ProgressPrompt&);
    Message (*buttonsAsMessage)(const Dialog&);
    std::map<std::string, std::string> (*initialFields)(const Dialog&);
    void (*record)(Transcript*, std::string_view, nlohmann::json);
    const std::vector<std::string>& (*taggedListActionNames)();
    bool (TaggedList::*taggedListTagged)(std::size_t) const;
    std::string (TaggedList::*taggedListLocatorHeading)() const;
    std::string (TaggedList::*taggedListDescribe)(std::size_t) const;
    // platform/reportengine
    const kel::re::WindowLayout& (*findWindow)(std::string_view, std::string_view);
    std::string (kel::re::WindowControl::*windowControlRadioGroup)() const;
    void (*playPage)(const kel::re::WmfPage&, cairo_t*, double, double);
    kel::re::WmfPage (*readWmfFile)(const std::string&);
    void (kel::re::Report::*reportSetCopies)(int);
    // platform/preview
    kel::preview::Settings (*previewSettings)();
    void (*setWindowPreviewer)(kel::preview::WindowPreviewer);
    Message (*previewQuestion)(std::size_t, const kel::preview::PreviewOptions&);
};

// What the module gives the library.
struct Entries {
    unsigned abi = kModuleAbi;
    std::size_t size = sizeof(Entries);
    // kel::ui::Desktop::create: the interface, or kel::Error (no display, ...).
    std::unique_ptr<Ui> (*createDesktop)(std::shared_ptr<Transcript>);
};

// The type of kModuleEntry. The module keeps the Services for the rest of the process and, on
// the first call, makes PrintPreview show its window with the desktop interface.
using EntryFunction = const Entries* (*)(const Services* services);

}  // namespace kel::ui::desktop::module
