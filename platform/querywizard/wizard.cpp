// The wizard session: pre-action, saved queries, and the condition built term by term.
#include <optional>

#include "platform/querywizard/querywizard.h"
#include "platform/querywizard/saved_queries.h"
#include "platform/runtime/decimal.h"
#include "platform/runtime/picture.h"
#include "platform/runtime/text.h"
#include "platform/ui/ui.h"

namespace kel::qw {
namespace {

constexpr const char* kCaption = "Query Wizard";

void tell(const std::string& id, const std::string& text, ui::Icon icon = ui::Icon::Exclamation) {
    ui::Message m;
    m.id = id;
    m.caption = kCaption;
    m.text = text;
    m.icon = icon;
    (void)ui::current().message(m);
}

// Gives the zero-based index of the picked option, or nothing when the user backs out; callers
// treat that as giving up, not as a default.
std::optional<std::size_t> choose(const std::string& id, const std::string& text,
                                  std::vector<std::string> options, std::size_t initial = 0) {
    ui::ChoicePrompt p;
    p.id = id;
    p.caption = kCaption;
    p.text = text;
    p.options = std::move(options);
    p.initial = initial;
    return ui::current().choose(p);
}

// A condition so far: its tree and the description that reads like it.
struct Condition {
    rt::ExprNode tree;
    std::string description;
};

// A value the user typed that cannot stand in the condition.
class BadValue : public kel::Error {
public:
    using kel::Error::Error;
};

// One run of the wizard. It keeps references to the field list and the features, so both must
// outlive it.
class Session {
public:
    Session(const TCQW::FieldsQueue& fields, std::string_view label, BYTE flags,
            const QueryWizardFeatures& features)
        : fields_(fields), label_(label), edit_((flags & kEditFlag) != 0), features_(features) {}

    // Takes a saved query or a first term, lets the user join more terms to it, offers to save the
    // outcome and answers it. Backing out of a prompt before the save step gives an empty result,
    // and terms built so far are dropped.
    WizardResult run() {
        if (fields_.empty()) {
            tell("qw.nofields", "The query wizard has no fields for " + label_ + ".");
            return {};
        }
        loadSaved();
        std::optional<Condition> cond;
        std::string savedName;
        // Without a readable file, or with no query in it, the session goes straight to the first
        // term.
        if (saved_ && !saved_->queries().empty()) {
            for (;;) {
                std::vector<std::string> options{"(New query)"};
                for (const SavedQuery& q : saved_->queries()) options.push_back(q.name);
                const auto pick = choose("qw.saved", "Choose a saved query or start a new one.", options);
                if (!pick) return {};
                if (*pick == 0) break;
                // Option 0 is "(New query)", so the saved queries are shifted by one: pick 2 is
                // queries()[1].
                const SavedQuery& q = saved_->queries()[*pick - 1];
                // The filter is only text from a file and may not fit the present fields. A
                // refused one is reported and the list is shown again, so the user can pick
                // another.
                try {
                    rt::ExprNode tree = checkQueryFilter(fields_, q.filter, "saved query");
                    // The printed form is measured, not the text in the file, because the printed
                    // form is what answer() hands out.
                    if (rt::print(tree).size() > kMaxFilter)
                        throw kel::Error("the query is longer than " + std::to_string(kMaxFilter) + " characters");
                    std::string description = q.description.empty() ? q.name : q.description;
                    // Outside edit mode a saved query is final: it is answered at once, with no
                    // further terms and no offer to save.
                    if (!edit_) return answer(Condition{std::move(tree), std::move(description)});
                    cond = Condition{std::move(tree), std::move(description)};
                    // Becomes the proposed name in offerSave(), so accepting it replaces the query
                    // that was edited.
                    savedName = q.name;
                    break;
                } catch (const kel::Error& e) {
                    tell("qw.refused", "The saved query \"" + q.name + "\" cannot be used.|" + e.what());
                }
            }
        }
        if (!cond) {
            cond = askTerm();
            if (!cond) return {};
        }
        for (;;) {
            const auto more = choose("qw.more", "Add another condition?", {"AND", "OR", "Done"}, 2);
            if (!more) return {};
            if (*more == 2) break;
            std::optional<Condition> term = askTerm();
            // Giving up inside a term ends the whole session, not just this term.
            if (!term) return {};
            // The joined condition is built beside the current one, so a result that is too long
            // can be dropped and the loop goes on with cond unchanged.
            Condition joined = join(*cond, *term, *more == 0 ? rt::BinaryOp::And : rt::BinaryOp::Or);
            if (rt::print(joined.tree).size() > kMaxFilter) {
                tell("qw.toolong", "The query would be longer than " + std::to_string(kMaxFilter) +
                                       " characters; the last condition is left out.");
                continue;
            }
            cond = std::move(joined);
        }
        // Saving comes first but does not decide the result: a declined or failed save still leads
        // to the answer.
        offerSave(*cond, savedName);
        return answer(*cond);
    }

private:
    void loadSaved() {
        std::string path;
        try {
            path = QWGetIniFileName(features_);
            saved_ = SavedQueries::load(path, label_);
        } catch (const kel::Error& e) {
            // Without the file's contents a save would overwrite what it holds.
            saved_.reset();
            tell("qw.error", "The query wizard's settings file cannot be read: saved queries are not offered "
                             "and nothing is saved.|" + std::string(e.what()));
        }
    }

    // The last step of both ways through run(). The filter is never shortened, since a cut
    // expression would mean something else or nothing; only the description is cut to its limit.
    WizardResult answer(const Condition& c) const {
        WizardResult r;
        r.filter = rt::print(c.tree);
        // Built from checked terms; checked again so that nothing unchecked is ever answered.
        (void)checkQueryFilter(fields_, r.filter);
        r.chosen = true;
        r.description = c.description.substr(0, std::min(c.description.size(), kMaxDescription));
        return r;
    }

    void offerSave(const Condition& c, const std::string& savedName) {
        // Nothing is offered when the settings file could not be read, when saving settings is
        // switched off, or when access is read-only.
        if (!saved_ || features_.CTSIniFile.SAVESETTINGSENABLED == 0 || features_.CTSAccess.READONLYACCESS != 0)
            return;
        ui::TextPrompt p;
        p.id = "qw.save";
        p.caption = kCaption;
        p.text = "Save this query under the name (blank: not saved):";
        p.initial = savedName;
        p.maxLength = 60;
        const auto name = ui::current().enterText(p);
        if (!name || rt::trimSpaces(*name).empty()) return;
        try {
            saved_->save(*name, rt::print(c.tree), c.description);
        } catch (const kel::Error& e) {
            tell("qw.error", "The query could not be saved.|" + std::string(e.what()));
        }
    }

    // Makes both operands children of a new node by copying them, so the caller's conditions stay
    // usable.
    static Condition join(const Condition& left, const Condition& right, rt::BinaryOp op) {
        rt::ExprNode node;
        node.kind = rt::NodeKind::Binary;
        node.binaryOp = op;
        node.position = 1;
        node.children = {left.tree, right.tree};
        // Conditions join left to right; print() adds the parentheses an OR under an AND needs,
        // and the description follows it.
        const bool wrap = op == rt::BinaryOp::And && left.tree.kind == rt::NodeKind::Binary &&
                          left.tree.binaryOp == rt::BinaryOp::Or;
        // "A OR B" joined by AND with C reads "(A OR B) AND C", while "A AND B" joined by OR with
        // C needs no parentheses. Only the left side is looked at because the right side is a
        // single term from askTerm().
        std::string description = wrap ? "(" + left.description + ")" : left.description;
        description += op == rt::BinaryOp::And ? " AND " : " OR ";
        description += right.description;
        return Condition{std::move(node), std::move(description)};
    }

    // Asks for field, operator and value in turn, writes the term as expression text and has it
    // parsed and checked. Nothing is returned when the user backs out at one of the steps.
    std::optional<Condition> askTerm() {
        std::vector<std::string> names;
        for (const TCQW::FieldsQueueEntry& e : fields_) names.push_back(e.QWFLDDESC.str());
        const auto pick = choose("qw.field", "Choose the field of the condition.", names);
        if (!pick) return std::nullopt;
        // The field queue counts from 1 and the pick from 0, so the first option is at(1).
        const TCQW::FieldsQueueEntry& field = *fields_.at(*pick + 1);
        const std::string name = field.QWFLDNAME.str();
        const std::string desc = field.QWFLDDESC.str();

        std::vector<std::string> ops;
        if (field.QWFLDCONTROL == kControlCheckBox) ops = {"is checked", "is not checked"};
        else if (field.QWFLDCONTROL == kControlDropList) ops = {"=", "<>"};
        else ops = {"=", "<>", "<", ">", "<=", ">="};
        // The two text searches are offered only for typed text; number entries keep the six
        // comparisons.
        if (field.QWFLDCONTROL == kControlEntry && field.QWFLDDATATYPE == kDataTypeText) {
            ops.push_back("contains");
            ops.push_back("begins with");
        }
        const auto opPick = choose("qw.operator", "Choose how " + desc + " is compared.", ops);
        if (!opPick) return std::nullopt;
        const std::string op = ops[*opPick];

        std::string text, description;
        // A check box needs no value prompt. "is not checked" is written as <> 1 rather than = 0,
        // so every value other than 1 counts as unchecked.
        if (field.QWFLDCONTROL == kControlCheckBox) {
            text = name + (op == "is checked" ? " = 1" : " <> 1");
            description = desc + " " + op;
        } else if (field.QWFLDCONTROL == kControlDropList) {
            std::vector<Choice> choices;
            try {
                choices = parseChoices(field.QWFLDOPTIONS.view());
            } catch (const kel::Error& e) {
                // Not a BadValue: the user cannot correct a broken choice list by typing again, so
                // the error leaves the session.
                throw kel::Error("query wizard: the choices of " + name + " do not read: " + e.what());
            }
            std::vector<std::string> texts;
            for (const Choice& c : choices) texts.push_back(c.text);
            const auto valuePick = choose("qw.value", "Choose the value of " + desc + ".", texts);
            if (!valuePick) return std::nullopt;
            const Choice& c = choices[*valuePick];
            std::string literal;
            // Numeric fields get a plain decimal. Others get the choice's own value in quotes or,
            // if it has none, its shown text cut to the field length: "Quarterly" in a field of
            // length 4 becomes "Quar".
            if (field.QWFLDDATATYPE == kDataTypeNumber) literal = rt::Decimal::parse(c.value).toString();
            else literal = quoteText(c.hasValue ? c.value : c.text.substr(0, std::min<std::size_t>(c.text.size(), field.QWFLDLENGTH)));
            text = name + " " + op + " " + literal;
            description = desc + " " + op + " " + std::string(rt::trimSpaces(c.text));
        } else {
            // Repeats until the value can stand in the condition or the user gives up.
            for (;;) {
                ui::TextPrompt p;
                p.id = "qw.value";
                p.caption = kCaption;
                p.text = "Enter the value for " + desc + " " + op + ":";
                const auto value = ui::current().enterText(p);
                if (!value) return std::nullopt;
                try {
                    const std::string literal = literalOf(field, op, *value);
                    // For "begins with" the length is that of the typed value, not of the quoted
                    // literal: typing Ab compares SUB(name, 1, 2) with the quoted Ab.
                    if (op == "contains") text = "INSTRING(" + literal + ", " + name + ") > 0";
                    else if (op == "begins with")
                        text = "SUB(" + name + ", 1, " + std::to_string(value->size()) + ") = " + literal;
                    else text = name + " " + op + " " + literal;
                    // Texts appear quoted, so their spaces stay visible; other values appear as
                    // typed, so a date reads as a date although the filter holds its number.
                    description = desc + " " + op + " " +
                                  (field.QWFLDDATATYPE == kDataTypeText ? literal : std::string(rt::trimSpaces(*value)));
                    break;
                } catch (const BadValue& e) {
                    ui::Message m;
                    m.id = "qw.badvalue";
                    m.caption = kCaption;
                    m.text = e.what();
                    m.icon = ui::Icon::Exclamation;
                    m.buttonTexts = "&Retry|&Cancel";
                    m.defaultButton = 2;
                    // Button 1 is Retry; any other answer gives up the term and thereby the
                    // session.
                    if (ui::current().message(m) != 1) return std::nullopt;
                }
            }
        }
        // Typed terms pass the same check as saved filters. A failure here is not caught in this
        // class and reaches the caller of runWizard().
        return Condition{checkQueryFilter(fields_, text), std::move(description)};
    }

    // The value as a literal of the expression language: a quoted text, or a plain number read
    // through the field's picture.
    static std::string literalOf(const TCQW::FieldsQueueEntry& field, const std::string& op, const std::string& value) {
        const std::string desc = field.QWFLDDESC.str();
        if (field.QWFLDDATATYPE == kDataTypeText) {
            // The bytes are read as unsigned; where char is signed, those above 0x7F would be
            // negative and wrongly taken for control characters.
            for (unsigned char c : value)
                if (c < 0x20 || c == 0x7F) throw BadValue("The value for " + desc + " holds a control character.");
            // An empty text is allowed for the plain comparisons, but a search needs something to
            // look for.
            if ((op == "contains" || op == "begins with") && value.empty())
                throw BadValue("A text is needed for " + desc + " " + op + ".");
            return quoteText(value);
        }
        // Only values that are not text are trimmed; in a text, leading and trailing spaces are
        // part of the value.
        const std::string v(rt::trimSpaces(value));
        if (v.empty()) throw BadValue("A value is needed for " + desc + ".");
        try {
            const rt::Picture picture = rt::Picture::parse(field.QWFLDPICTURE.clip());
            // Dates and times become whole numbers, and a pattern's remaining text must read as a
            // number. A string picture leaves the switch, and the value is then parsed as a plain
            // decimal.
            switch (picture.kind()) {
            case rt::PictureKind::Number: return picture.deformat(v).number.toString();
            case rt::PictureKind::Date:
            case rt::PictureKind::Time: return std::to_string(picture.deformat(v).dayOrClock);
            case rt::PictureKind::Pattern: return rt::Decimal::parse(picture.deformat(v).text).toString();
            case rt::PictureKind::String: break;
            }
            return rt::Decimal::parse(v).toString();
        } catch (const kel::Error& e) {
            // Parse errors, including one from the picture itself, become BadValue so that
            // askTerm() offers a retry instead of ending the session.
            throw BadValue("\"" + v + "\" is not a value for " + desc + " (" + field.QWFLDPICTURE.str() + ").|" + e.what());
        }
    }

    const TCQW::FieldsQueue& fields_;
    std::string label_;
    bool edit_;
    const QueryWizardFeatures& features_;
    std::optional<SavedQueries> saved_;
};

}  // namespace

// Answers 1 to 4 in the order of the options, with the last one preselected. Closing the prompt
// counts as cancelling, not as going on without the wizard.
LONG QW_QWPreAction() {
    const auto pick = choose("qw.preaction", "What do you want to do?",
                             {"Run a query", "Edit a query", "Cancel", "Go on without the query wizard"}, 3);
    if (!pick) return kCancelQuery;
    return static_cast<LONG>(*pick) + 1;
}

WizardResult runWizard(const TCQW::FieldsQueue& fields, std::string_view label, BYTE flags,
                       const QueryWizardFeatures& features) {
    const std::string want(rt::clipText(label));
    // The list must have been prepared for this same label, otherwise the user would be building a
    // condition on another table's fields. A list never prepared is refused too.
    if (fields.preparedFor.empty() || !rt::namesEqual(fields.preparedFor, want))
        throw kel::Error("query wizard: the field list was prepared for \"" + fields.preparedFor +
                         "\" (QW_InitFieldsQueue), not for \"" + want + "\"");
    return Session(fields, want, flags, features).run();
}

}  // namespace kel::qw
