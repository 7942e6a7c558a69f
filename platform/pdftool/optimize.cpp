// The optimisations: shared font programs, explicit destinations, recompressed streams.
#include <functional>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "platform/pdftool/tool_document.h"

namespace kel::pdftool {
namespace {

// Three steps make a document smaller, each finding it by handle in the registry and editing it in
// memory. The font step walks the page resources, collects font descriptors and points duplicates
// at one program stream. The destination step turns names in outline items, page annotations and
// the open action into explicit arrays, then drops the lookup tables. The compression step only
// sets a flag that the write acts on. None of them needs another to have run first. The edits go
// through qpdf handles, which refer to the document's own objects, so nothing has to be stored
// back.
Registry& reg() { return Registry::instance(); }

// Gathers the font descriptors reachable from one resource dictionary and recurses into form
// XObjects, which can have fonts of their own. One `seen` set serves descriptors and XObjects
// across the pages, so an indirect object used by many pages is handled once; a direct object has
// no number to remember and is taken wherever it is met. Levels 0 to 8 are visited, which bounds
// the recursion.
void collectFonts(QPDFObjectHandle resources, std::vector<QPDFObjectHandle>& descriptors,
                  std::set<QPDFObjGen>& seen, int depth) {
    if (!resources.isDictionary() || depth > 8) return;
    auto fonts = resources.getKey("/Font");
    if (fonts.isDictionary()) {
        for (auto& key : fonts.getKeys()) {
            auto font = fonts.getKey(key);
            std::vector<QPDFObjectHandle> todo{font};
            // A composite font has its descriptor on the descendant font, not on itself, so both
            // go on the list.
            auto descendants = font.isDictionary() ? font.getKey("/DescendantFonts") : QPDFObjectHandle();
            if (descendants.isArray())
                for (auto& d : descendants.getArrayAsVector()) todo.push_back(d);
            for (auto& f : todo) {
                if (!f.isDictionary()) continue;
                auto fd = f.getKey("/FontDescriptor");
                if (fd.isDictionary() && (!fd.isIndirect() || seen.insert(fd.getObjGen()).second))
                    descriptors.push_back(fd);
            }
        }
    }
    auto xobjects = resources.getKey("/XObject");
    if (xobjects.isDictionary())
        for (auto& key : xobjects.getKeys()) {
            auto x = xobjects.getKey(key);
            // Images come through here as well; without /Resources in their dictionary the nested
            // call returns at once.
            if (x.isStream() && (!x.isIndirect() || seen.insert(x.getObjGen()).second))
                collectFonts(x.getDict().getKey("/Resources"), descriptors, seen, depth + 1);
        }
}

}  // namespace

std::int32_t PDT_OptimizeFonts(std::int32_t document, std::int32_t flags) {
    auto doc = reg().find(document);
    if (!doc) return PDT_E_HANDLE;
    if (flags != 0) return PDT_E_ARGUMENT;
    return guarded(PDT_E_FORMAT, [&] {
        std::vector<QPDFObjectHandle> descriptors;
        std::set<QPDFObjGen> seen;
        // getAttribute also finds resources inherited from the page tree, which a plain getKey on
        // the page would miss.
        for (auto page : doc->pdf->getAllPages())
            collectFonts(QPDFPageObjectHelper(page).getAttribute("/Resources", false), descriptors, seen, 0);
        std::map<std::string, QPDFObjectHandle> programs;  // raw data and dictionary -> first stream
        for (auto& fd : descriptors)
            for (const char* key : {"/FontFile", "/FontFile2", "/FontFile3"}) {
                auto stream = fd.getKey(key);
                if (!stream.isStream()) continue;
                // A shallow copy, so that removing /Length leaves the stream's own dictionary
                // whole. /Length may be an indirect reference whose number differs between equal
                // programs. The other keys stay in the comparison because equal raw bytes mean the
                // same only under the same filters.
                auto dict = stream.getDict().shallowCopy();
                dict.removeKey("/Length");
                auto data = stream.getRawStreamData();
                std::string id = dict.unparse() + '\n' +
                                 std::string(reinterpret_cast<const char*>(data->getBuffer()),
                                             data->getSize());
                // emplace keeps the first stream stored under an id. If three descriptors hold
                // equal programs, the second and third are pointed at the first one's stream, and
                // the write leaves out the two that nothing refers to any more.
                auto [it, fresh] = programs.emplace(id, stream);
                if (!fresh) fd.replaceKey(key, it->second);
            }
        return PDT_OK;
    });
}

std::int32_t PDT_OptimizeRemoveNamedDests(std::int32_t document) {
    auto doc = reg().find(document);
    if (!doc) return PDT_E_HANDLE;
    return guarded(PDT_E_FORMAT, [&] {
        QPDF& pdf = *doc->pdf;
        auto root = pdf.getRoot();
        auto oldDests = root.getKey("/Dests");
        auto names = root.getKey("/Names");
        std::shared_ptr<QPDFNameTreeObjectHelper> tree;
        if (names.isDictionary() && names.getKey("/Dests").isDictionary())
            tree = std::make_shared<QPDFNameTreeObjectHelper>(names.getKey("/Dests"), pdf);
        // Name objects are looked up in the catalog's old /Dests dictionary, strings in the name
        // tree. Either may give the array itself or a dictionary with the array under /D. Anything
        // else comes back as an empty handle, which the callers detect with isArray.
        auto resolve = [&](QPDFObjectHandle d) -> QPDFObjectHandle {
            QPDFObjectHandle found;
            if (d.isName() && oldDests.isDictionary()) found = oldDests.getKey(d.getName());
            else if (d.isString() && tree) tree->findObject(d.getUTF8Value(), found);
            if (found.isDictionary()) found = found.getKey("/D");
            return found.isArray() ? found : QPDFObjectHandle();
        };
        // Replaces a named /Dest (or /A << /S /GoTo /D name >>) in holder by the explicit one.
        auto fix = [&](QPDFObjectHandle holder) {
            if (!holder.isDictionary()) return;
            auto dest = holder.getKey("/Dest");
            if (dest.isName() || dest.isString()) {
                auto explicitDest = resolve(dest);
                // A name that resolves to nothing is removed, since its table is about to go; the
                // item itself stays.
                if (explicitDest.isArray()) holder.replaceKey("/Dest", explicitDest);
                else holder.removeKey("/Dest");
            }
            auto action = holder.getKey("/A");
            // Only /GoTo is touched: the name in a /GoToR action belongs to another file and can't
            // be resolved here.
            if (action.isDictionary() && action.getKey("/S").isName() &&
                action.getKey("/S").getName() == "/GoTo") {
                auto d = action.getKey("/D");
                if (d.isName() || d.isString()) {
                    auto explicitDest = resolve(d);
                    if (explicitDest.isArray()) action.replaceKey("/D", explicitDest);
                    else holder.removeKey("/A");
                }
            }
        };
        // The loop covers siblings and the recursion covers children, so the stack grows with
        // nesting only, up to 64 levels.
        std::function<void(QPDFObjectHandle, int)> walk = [&](QPDFObjectHandle item, int depth) {
            for (auto c = item.getKey("/First"); c.isDictionary() && depth < 64; c = c.getKey("/Next")) {
                fix(c);
                walk(c, depth + 1);
            }
        };
        auto outlines = root.getKey("/Outlines");
        if (outlines.isDictionary()) walk(outlines, 0);
        for (auto page : pdf.getAllPages()) {
            auto annots = page.getKey("/Annots");
            if (annots.isArray())
                for (auto& a : annots.getArrayAsVector()) fix(a);
        }
        auto openAction = root.getKey("/OpenAction");
        if (openAction.isDictionary()) {
            // fix expects an action under /A, so the open action is wrapped in a temporary
            // dictionary. A resolved array is written into the action itself, which the catalog
            // shares.
            auto holder = QPDFObjectHandle::newDictionary();
            holder.replaceKey("/A", openAction);
            fix(holder);
        }
        root.removeKey("/Dests");
        // Only this branch is removed; other name trees, such as /EmbeddedFiles, remain.
        if (names.isDictionary()) names.removeKey("/Dests");
        return PDT_OK;
    });
}

std::int32_t PDT_OptimizeStreamCompression(std::int32_t document) {
    auto doc = reg().find(document);
    if (!doc) return PDT_E_HANDLE;
    doc->recompress = true;
    return PDT_OK;
}

}  // namespace kel::pdftool
