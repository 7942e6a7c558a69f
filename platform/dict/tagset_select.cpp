// ST::SELECTTAGSET: the pick of a saved tag set, through platform/ui.
#include <cctype>
#include <charconv>

#include "platform/dict/dict.h"
#include "platform/dict/globals.h"
#include "platform/dict/tags.h"
#include "platform/ui/ui.h"

namespace kel::dict::ST {

namespace {

// Blanks are dropped and letters lowered before comparing, so "Form Types" becomes "formtypes" and
// gives 78.
LONG setOfGroup(std::string_view group) {
    std::string g;
    for (char c : group)
        if (c != ' ') g += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (g == "filers") return 75;
    if (g == "formtypes" || g == "forms") return 78;
    if (g == "efilesessions" || g == "sessions") return 82;
    LONG n = 0;
    auto [end, ec] = std::from_chars(g.data(), g.data() + g.size(), n);
    // The whole text must be a positive number: "10" gives 10, while "10x", "0", "-5" and an empty
    // text reach the throw.
    if (ec == std::errc() && end == g.data() + g.size() && n > 0) return n;
    throw DictError("ST::SELECTTAGSET: unknown tag set group \"" + std::string(group) + "\"");
}

// Makes the saved set the current record of TagSet_.
void loadRecord(LONG tagSetID) {
    StatementFile st;
    if (st.run("SELECT * FROM TagSet_ WHERE TagSetID = ?", {std::int64_t{tagSetID}}) != kNoError || st.next() != kNoError)
        throw DictError("ST::SELECTTAGSET: saved tag set " + std::to_string(tagSetID) + " cannot be read: " +
                        lastError().driverMessage);
    // Columns are copied by name, since SELECT * gives them in the table's order, which need not
    // be the record's. A column the record does not have is skipped, and the clear keeps values of
    // an earlier pick from showing through.
    Record& target = file("TagSet_").record();
    target.clear();
    for (std::size_t i = 0; i < st.record().size(); ++i) {
        int at = target.find(st.record().fields()[i].name);
        if (at >= 0) target.setValue(static_cast<std::size_t>(at), st.record().value(i));
    }
}

LONG cancelled() {
    GlobalResponse = RequestCancelled;
    return 0;
}

}  // namespace

LONG SELECTTAGSET(std::string_view group, std::string_view mode) {
    const LONG setNo = setOfGroup(group);
    const bool save = mode == "S" || mode == "s";
    if (!save && mode != "L" && mode != "l")
        throw DictError("ST::SELECTTAGSET: mode \"" + std::string(mode) + "\" is neither L nor S");
    std::vector<SavedTagSetInfo> sets = SavedTagSets(setNo);
    // Only loading stops here. Saving goes on with an empty list, because a new set can still be
    // made.
    if (!save && sets.empty()) {
        kel::ui::Message m;
        m.id = "tags.select.none";
        m.caption = "Saved Tags";
        m.text = "There are no saved tag sets for " + std::string(group) + ".";
        m.icon = kel::ui::Icon::Exclamation;
        kel::ui::current().message(m);
        return cancelled();
    }
    kel::ui::ChoicePrompt p;
    p.id = save ? "tags.select.save" : "tags.select.load";
    p.caption = save ? "Save Tags" : "Load Tags";
    p.text = save ? "Save the tags into which tag set?" : "Load which saved tag set?";
    // Options are added in the order of `sets`, so a chosen index below sets.size() is also the
    // index of the set.
    for (const SavedTagSetInfo& s : sets) p.options.push_back(s.UserName.empty() ? s.Name : s.Name + " (" + s.UserName + ")");
    // Must stay last: with three saved sets it has index 3, which the test below takes as the new
    // one.
    if (save) p.options.push_back("(New tag set)");
    std::optional<std::size_t> chosen = kel::ui::current().choose(p);
    // An index beyond the list counts as a cancel.
    if (!chosen || *chosen >= p.options.size()) return cancelled();
    LONG id = 0;
    if (*chosen < sets.size()) {
        id = sets[*chosen].TagSetID;
    } else {
        kel::ui::TextPrompt name;
        name.id = "tags.select.name";
        name.caption = "Save Tags";
        name.text = "Name of the new tag set:";
        name.maxLength = 60;
        std::optional<std::string> entered = kel::ui::current().enterText(name);
        if (!entered) return cancelled();
        std::string n = *entered;
        while (!n.empty() && n.back() == ' ') n.pop_back();
        // A name of blanks only is a cancel too, so no unnamed set is created from here.
        if (n.empty()) return cancelled();
        // If this user already has a set of that name in the list, its TagSetID comes back and no
        // second set is made.
        id = SavedTagSet(setNo, n, UserName_, true);
    }
    // Loaded before the response is set: if the record cannot be read, the exception leaves
    // GlobalResponse without a false RequestCompleted.
    loadRecord(id);
    GlobalResponse = RequestCompleted;
    return id;
}

}  // namespace kel::dict::ST
