// The check every wizard query passes, built or saved, before it is answered.
#include "platform/querywizard/querywizard.h"

#include <string>
#include <vector>

namespace kel::qw {
namespace {

bool inList(const TCQW::FieldsQueue& fields, std::string_view name) {
    for (const TCQW::FieldsQueueEntry& e : fields)
        if (rt::namesEqual(e.QWFLDNAME.clip(), name)) return true;
    return false;
}

// Walks the tree with a stack of its own: a long chain of conditions is as deep as it is long.
void checkNode(const TCQW::FieldsQueue& fields, const rt::ExprNode& root, std::string_view source,
               std::string_view context) {
    std::vector<const rt::ExprNode*> todo{&root};
    while (!todo.empty()) {
        const rt::ExprNode& node = *todo.back();
        todo.pop_back();
        if (node.kind == rt::NodeKind::Sql)
            throw rt::ExprError(std::string(source), node.position,
                                "SQL(...) is not allowed in a query wizard query", std::string(context));
        if (node.kind == rt::NodeKind::Name && !inList(fields, node.text)) {
            std::string where = fields.preparedFor.empty() ? std::string() : " for " + fields.preparedFor;
            throw rt::ExprError(std::string(source), node.position,
                                "'" + node.text + "' is not a field of the query wizard's list" + where,
                                std::string(context));
        }
        // Children in reverse, so the first one is checked first and the first fault is reported.
        for (auto it = node.children.rbegin(); it != node.children.rend(); ++it) todo.push_back(&*it);
    }
}

}  // namespace

rt::ExprNode checkQueryFilter(const TCQW::FieldsQueue& fields, std::string_view filter,
                              std::string_view context) {
    if (rt::clipText(filter).find_first_not_of(' ') == std::string_view::npos)
        throw rt::ExprError(std::string(filter), 1, "the query is blank", std::string(context));
    // A query longer than the reports' filter holds is refused before it is read: the printer
    // and the evaluator walk its conditions by recursion.
    if (filter.size() > kMaxFilter)
        throw rt::ExprError(std::string(filter), kMaxFilter + 1,
                            "the query is longer than " + std::to_string(kMaxFilter) + " characters",
                            std::string(context));
    rt::ExprNode tree = rt::parseExpression(filter, context);
    checkNode(fields, tree, filter, context);
    return tree;
}

std::string quoteText(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    out += '\'';
    return out;
}

}  // namespace kel::qw
