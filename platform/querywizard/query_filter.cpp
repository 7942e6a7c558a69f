// The check every wizard query passes, built or saved, before it is answered.
#include "platform/querywizard/querywizard.h"

namespace kel::qw {
namespace {

bool inList(const TCQW::FieldsQueue& fields, std::string_view name) {
    for (const TCQW::FieldsQueueEntry& e : fields)
        if (rt::namesEqual(e.QWFLDNAME.clip(), name)) return true;
    return false;
}

void checkNode(const TCQW::FieldsQueue& fields, const rt::ExprNode& node, std::string_view source,
               std::string_view context) {
    if (node.kind == rt::NodeKind::Sql)
        throw rt::ExprError(std::string(source), node.position,
                            "SQL(...) is not allowed in a query wizard query", std::string(context));
    if (node.kind == rt::NodeKind::Name && !inList(fields, node.text)) {
        std::string where = fields.preparedFor.empty() ? std::string() : " for " + fields.preparedFor;
        throw rt::ExprError(std::string(source), node.position,
                            "'" + node.text + "' is not a field of the query wizard's list" + where,
                            std::string(context));
    }
    for (const rt::ExprNode& child : node.children) checkNode(fields, child, source, context);
}

}  // namespace

rt::ExprNode checkQueryFilter(const TCQW::FieldsQueue& fields, std::string_view filter,
                              std::string_view context) {
    if (rt::clipText(filter).find_first_not_of(' ') == std::string_view::npos)
        throw rt::ExprError(std::string(filter), 1, "the query is blank", std::string(context));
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
