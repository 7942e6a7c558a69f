// Reading the field-descriptor text into the wizard's field list.
#include <charconv>
#include <set>

#include "platform/os/os.h"
#include "platform/querywizard/querywizard.h"
#include "platform/runtime/decimal.h"
#include "platform/runtime/picture.h"

namespace kel::qw {
namespace {

// Turns descriptor text into field-list entries and, on a fault, tells the caller which row failed
// and why. QW_AddFieldsQueueData hands the text to parseFieldDescriptor, which cuts it into rows
// and gives each to a RowReader of its own; that one splits the row, checks the fields in order
// and reports the first fault as a DescriptorError. The reader reuses parseChoices to prove that
// drop-list choices can be read. The reason for a failed load stays in a per-thread text until the
// next load on that thread clears it.
std::string describeRow(std::size_t row, const std::string& rowName) {
    std::string s = "query wizard field list: row " + std::to_string(row);
    if (!rowName.empty()) s += " (" + rowName + ")";
    return s;
}

// A whole decimal number within [min, max], nothing else (no sign, no blanks).
bool readNumber(std::string_view text, long min, long max, long& out) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, out);
    // p == end refuses trailing characters: "12x" parses as 12 but stops before the x. A number
    // too big for long comes back as an error code, not as a wrapped value.
    return ec == std::errc() && p == end && out >= min && out <= max;
}

std::string shown(std::string_view text) { return "\"" + std::string(text) + "\""; }

bool isNumberText(std::string_view text) {
    try {
        (void)rt::Decimal::parse(text);
        return true;
    } catch (const kel::Error&) {
        return false;
    }
}

// Good for one read(): split() appends to fields_, so a second call would find too many. The
// fields are views into the caller's text, which must outlive the reader.
class RowReader {
public:
    RowReader(std::size_t row, std::string_view text) : row_(row), text_(text) {}

    TCQW::FieldsQueueEntry read() {
        // Must come first: it guarantees the nine elements indexed below.
        split();
        TCQW::FieldsQueueEntry e;
        const std::string_view desc = fields_[0], second = fields_[1], name = fields_[2],
                               picture = fields_[3], length = fields_[4], type = fields_[5],
                               control = fields_[6], lookup = fields_[7], options = fields_[8];
        if (rt::clipText(desc).empty()) fail("the description is blank");
        // From here on a fault names the row by its description, until the field name has passed
        // its check and takes over.
        rowName_ = std::string(rt::clipText(desc));
        e.QWFLDDESC = desc;

        long n = 0;
        if (!readNumber(second, 0, 255, n))
            fail("second field " + shown(second) + " is not a number 0 to 255");
        // The range check above keeps this narrowing exact, as with the casts further down.
        e.QWFLDFIELDTYPE = static_cast<BYTE>(n);

        checkName(name);
        rowName_ = std::string(name);
        e.QWFLDNAME = name;

        if (picture.empty() || picture[0] != '@') fail("picture " + shown(picture) + " lacks its '@'");
        if (picture.size() > 20) fail("picture " + shown(picture) + " is longer than 20 characters");
        try {
            (void)rt::Picture::parse(picture);
        } catch (const kel::Error& err) {
            // Rethrown through fail() so that the runtime's own message gains the row number and
            // field name.
            fail(std::string("picture: ") + err.what());
        }
        e.QWFLDPICTURE = picture;

        if (!readNumber(length, 1, 65535, n)) fail("length " + shown(length) + " is not a number 1 to 65535");
        e.QWFLDLENGTH = static_cast<USHORT>(n);
        if (!readNumber(type, 1, 2, n)) fail("data type " + shown(type) + " is not 1 (text) or 2 (number)");
        e.QWFLDDATATYPE = static_cast<BYTE>(n);
        if (!readNumber(control, 1, 3, n))
            fail("control " + shown(control) + " is not 1 (entry), 2 (check box) or 3 (drop list)");
        e.QWFLDCONTROL = static_cast<BYTE>(n);

        if (lookup.size() > 40) fail("lookup is longer than 40 characters");
        e.QWFLDLOOKUP = lookup;
        if (options.size() > 255) fail("options are longer than 255 characters");
        // Needs the control and data type already stored in e, because both decide what the
        // options may hold.
        checkOptions(e, options);
        e.QWFLDOPTIONS = options;
        // A SHORT ends at 32767, so a later row stores 0 instead of a wrapped number.
        e.QWFLDQPOINTER = static_cast<SHORT>(row_ <= 32767 ? row_ : 0);
        return e;
    }

    [[noreturn]] void fail(const std::string& detail) const { throw DescriptorError(row_, rowName_, detail); }

private:
    void split() {
        // The unsigned type matters: where char is signed, the separator 0xA6 would be negative,
        // count as below 0x20 and get the row refused.
        for (unsigned char c : text_)
            if (c < 0x20 || c == 0x7F) fail("holds the control byte " + std::to_string(c));
        std::size_t pos = 0;
        // Two adjacent separators give an empty field, which still counts. A separator as the last
        // byte ends the loop without adding a tenth field.
        while (pos < text_.size()) {
            const std::size_t end = text_.find(kFieldEnd, pos);
            if (end == std::string_view::npos)
                fail("text after field " + std::to_string(fields_.size()) +
                     " is not closed by the field separator (byte 0xA6)");
            fields_.push_back(text_.substr(pos, end - pos));
            pos = end + 1;
        }
        if (fields_.size() != kDescriptorFields)
            fail("has " + std::to_string(fields_.size()) + " fields, 9 expected");
    }

    // Lets the expression parser judge the name, so that a listed field can also be written in a
    // filter. The result must be a single name node spelled exactly like the input; "A:B = 1"
    // parses, but not to a name node, and is refused.
    void checkName(std::string_view name) const {
        if (name.empty()) fail("the field name is blank");
        if (name.size() > 60) fail("field name " + shown(name) + " is longer than 60 characters");
        try {
            const rt::ExprNode n = rt::parseExpression(name, "field name");
            if (n.kind == rt::NodeKind::Name && n.text == name) return;
        } catch (const rt::ExprError&) {
        }
        fail("field name " + shown(name) + " is not a name such as \"Form1098E:FilerDept\"");
    }

    // Entry fields must have blank options, check boxes may have whatever text they like, and drop
    // lists must parse. The parsed choices serve only as a check; the entry keeps the raw text.
    void checkOptions(const TCQW::FieldsQueueEntry& e, std::string_view options) const {
        if (e.QWFLDCONTROL == kControlEntry && !rt::clipText(options).empty())
            fail("an entry field has options " + shown(options));
        if (e.QWFLDCONTROL != kControlDropList) return;
        std::vector<Choice> choices;
        try {
            choices = parseChoices(options);
        } catch (const kel::Error& err) {
            fail(std::string("drop-list choices: ") + err.what());
        }
        if (e.QWFLDDATATYPE == kDataTypeNumber)
            for (const Choice& c : choices)
                if (!c.hasValue || !isNumberText(c.value))
                    fail("drop-list choice " + shown(c.text) + " of a number field has no numeric value");
    }

    std::size_t row_;
    std::string_view text_;
    std::string rowName_;
    std::vector<std::string_view> fields_;
};

// One per thread, so loads on different threads don't overwrite each other's reason.
thread_local std::string lastErrorText;

}  // namespace

DescriptorError::DescriptorError(std::size_t row, const std::string& rowName, const std::string& detail)
    : kel::Error(describeRow(row, rowName) + ": " + detail), row_(row), detail_(detail) {}

// Stops at the first fault by throwing, so the caller gets either the whole list or nothing. An
// empty text gives an empty list.
std::vector<TCQW::FieldsQueueEntry> parseFieldDescriptor(std::string_view text) {
    std::vector<TCQW::FieldsQueueEntry> entries;
    std::set<std::string> names;
    std::size_t pos = 0, row = 0;
    while (pos < text.size()) {
        ++row;
        const std::size_t end = text.find(kRowEnd, pos);
        if (end == std::string_view::npos)
            throw DescriptorError(row, "", "the row is not closed by the row separator (byte 0xAB)");
        if (end == pos) throw DescriptorError(row, "", "the row is empty");
        RowReader reader(row, text.substr(pos, end - pos));
        TCQW::FieldsQueueEntry e = reader.read();
        // Compares folded names, so two spellings that fold alike count as duplicates. The reader
        // has finished the row by now, so its fail() reports the field name.
        if (!names.insert(rt::foldName(e.QWFLDNAME.clip())).second)
            reader.fail("the field name is already in the text");
        entries.push_back(std::move(e));
        pos = end + 1;
    }
    return entries;
}

std::vector<Choice> parseChoices(std::string_view options) {
    if (rt::clipText(options).empty()) throw kel::Error("the choices are blank");
    std::vector<Choice> out;
    std::size_t pos = 0;
    // "EIN|#1|SSN" gives the items "EIN", "#1" and "SSN": the first adds a choice, the second sets
    // its value to "1", the third adds a choice without a value. A closing '|' leaves one more
    // empty item, which is refused.
    for (;;) {
        const std::size_t bar = options.find('|', pos);
        const std::string_view item = options.substr(pos, bar == std::string_view::npos ? std::string_view::npos : bar - pos);
        if (!item.empty() && item[0] == '#') {
            // A value belongs to the choice just before it, and only one is allowed; hence a
            // choice text can't itself begin with '#'.
            if (out.empty() || out.back().hasValue)
                throw kel::Error("value \"" + std::string(item) + "\" follows no choice text in \"" +
                                 std::string(options) + "\"");
            if (item.size() == 1)
                throw kel::Error("an empty value follows \"" + out.back().text + "\"");
            out.back().value = std::string(item.substr(1));
            out.back().hasValue = true;
        } else {
            if (item.empty()) throw kel::Error("an empty choice in \"" + std::string(options) + "\"");
            out.push_back(Choice{std::string(item), {}, false});
        }
        if (bar == std::string_view::npos) break;
        pos = bar + 1;
    }
    return out;
}

void QW_AddFieldsQueueData(TCQW::FieldsQueue& fields, LONG& error, std::string_view descriptor) {
    lastErrorText.clear();
    std::vector<TCQW::FieldsQueueEntry> entries;
    std::size_t failedRow = 0;
    try {
        entries = parseFieldDescriptor(descriptor);
    } catch (const DescriptorError& err) {
        failedRow = err.row();
        lastErrorText = err.what();
        // The rows before the faulty one still go into the list.
        std::size_t pos = 0;
        // Moves pos just past the row end before the faulty row. With row 3 at fault, two steps
        // leave rows 1 and 2 in front of pos; with row 1 at fault, pos stays 0 and nothing is
        // added.
        for (std::size_t row = 1; row < failedRow; ++row) pos = descriptor.find(kRowEnd, pos) + 1;
        // Does not throw a DescriptorError again, since these rows already passed in the first
        // reading.
        entries = parseFieldDescriptor(descriptor.substr(0, pos));
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        TCQW::FieldsQueueEntry& e = entries[i];
        const std::size_t row = i + 1;  // entries come in row order from row 1
        bool known = false;
        for (const TCQW::FieldsQueueEntry& have : fields)
            if (rt::namesEqual(have.QWFLDNAME.clip(), e.QWFLDNAME.clip())) known = true;
        if (known) {
            // Overrides a parse fault noted above: entries hold only rows before that one, so the
            // error names the earliest faulty row. Rows already added stay in the list.
            failedRow = row;
            lastErrorText = DescriptorError(row, e.QWFLDNAME.str(), "the field name is already in the list").what();
            break;
        }
        fields.add(std::move(e));
    }
    // Rows count from 1, so 0 means no fault. The caller's error is then left alone and should be
    // set to 0 before the call.
    if (failedRow != 0) {
        error = static_cast<LONG>(failedRow);
        os::debugOutput(lastErrorText);
    }
}

// The reference is to the calling thread's text, so its content changes with that thread's next
// load; copy it to keep it.
const std::string& QWLastErrorText() { return lastErrorText; }

void QW_InitFieldsQueue(TCQW::FieldsQueue& fields, std::string_view label) {
    if (rt::clipText(label).empty()) throw kel::Error("query wizard: QW_InitFieldsQueue with a blank table label");
    // checkQueryFilter quotes this label when it refuses an unknown name.
    fields.preparedFor = std::string(rt::clipText(label));
}

}  // namespace kel::qw
