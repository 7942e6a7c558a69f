// kelrpt tags: tags forms or filers for the tag-set report modes (7, 20 and 47 select the forms
// tagged in the set of their form type; set 75 holds filers). The sets are kept in the database
// (host_tags.h) and are in the library's working sets in every later command on that database.
#include <ostream>
#include <string>
#include <vector>

#include "host/command.h"
#include "host/command_args.h"
#include "host/kelrpt_session.h"
#include "kelrpt.h"

namespace kel::host {
namespace {

long idNumber(const std::string& what, const std::string& text) {
    return static_cast<long>(wholeNumber("tags: " + what, "a number", text, 1, 2147483647L));
}

int runTags(Context& ctx, const std::vector<std::string>& args) {
    const CommandArgs cmd("usage: kelrpt tags set SET FILE ID... | kelrpt tags clear SET FILE [ID...]  [--db FILE]", args,
                          {{"--db", 1}});
    const std::vector<std::string>& words = cmd.words();
    const std::string db = cmd.value("--db");
    const bool tag = !words.empty() && words[0] == "set";
    if (words.size() < 3 || (!tag && words[0] != "clear") || (tag && words.size() < 4)) cmd.refuse();
    const long set = idNumber("the tag set", words[1]);
    std::vector<std::int32_t> ids;
    for (std::size_t i = 3; i < words.size(); ++i) ids.push_back(static_cast<std::int32_t>(idNumber("a record ID", words[i])));

    LibrarySession session(ctx, db);
    std::int32_t held = 0;
    HostCheck(kelrpt_tags_change(static_cast<std::int32_t>(set), words[2].c_str(), ids.data(), ids.size(), tag ? 1 : 0, &held));
    *ctx.out << "tag set " << set << ": " << held << (held == 1 ? " record" : " records") << " tagged\n";
    return 0;
}

}  // namespace
}  // namespace kel::host

KEL_HOST_COMMAND("tags",
                 "tags set SET FILE ID... [--db FILE]\n"
                 "                              tag records of table FILE in tag set SET (the form type's set for\n"
                 "                              report modes 7, 20 and 47; 75 for filers); kept in the database\n"
                 "tags clear SET FILE [ID...] [--db FILE]\n"
                 "                              untag those records, or every record of the set",
                 kel::host::runTags);
