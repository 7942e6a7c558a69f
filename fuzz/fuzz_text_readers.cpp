// libFuzzer target: the readers of outside texts in the runtime and the query wizard. The first
// byte picks the reader, the rest is its text:
//   0 a settings file (INI)        1 a picture, then values formatted and read back with it
//   2 an expression, printed and evaluated       3 a query filter over a form's field list
// Every input must end as a result or a kel::Error; a crash, a leak, undefined behaviour or a
// hang is a finding.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/querywizard/querywizard.h"
#include "platform/runtime/bind.h"
#include "platform/runtime/decimal.h"
#include "platform/runtime/expr.h"
#include "platform/runtime/ini.h"
#include "platform/runtime/picture.h"

namespace {

void readIni(std::string_view text) {
    kel::rt::IniFile ini = kel::rt::IniFile::fromText(text, "fuzz.ini");
    (void)ini.get("Database", "SQLConnectString", "");
    (void)ini.get("Interface", "Answers", "");
}

void readPicture(std::string_view text) {
    // The picture is the text up to the first newline; what follows is read back with it.
    const std::size_t nl = text.find('\n');
    const kel::rt::Picture p = kel::rt::Picture::parse(text.substr(0, nl));
    (void)p.width();
    for (std::int64_t v : {std::int64_t{0}, std::int64_t{-1234567}, std::int64_t{79716}, std::int64_t{8640000}})
        (void)p.format(v);
    (void)p.format(kel::rt::Decimal::fromScaled(-123456789, 2));
    (void)p.format(std::string_view("  Box 1 text"));
    if (nl != std::string_view::npos) {
        try {
            (void)p.deformat(text.substr(nl + 1));
        } catch (const kel::Error&) {
        }
    }
}

void readExpression(std::string_view text) {
    const kel::rt::ExprNode tree = kel::rt::parseExpression(text, "fuzz expression");
    (void)kel::rt::print(tree);
    kel::rt::BindScopes names;
    names.bind("Form1098E:Box1Amt", kel::rt::ExprValue(std::int64_t{100}));
    names.bind("Form1098E:RcpTIN", kel::rt::ExprValue(std::string("123456789")));
    names.bind("GLO:FilterFilerID", kel::rt::ExprValue(std::int64_t{7}));
    try {
        (void)kel::rt::evaluateFilter(tree, names, text);
    } catch (const kel::Error&) {
    }
}

const kel::qw::TCQW::FieldsQueue& fieldList() {
    static const kel::qw::TCQW::FieldsQueue fields = [] {
        kel::qw::TCQW::FieldsQueue q;
        for (const char* name : {"Form1098E:Box1Amt", "Form1098E:RcpTIN", "Form1098E:FormStatus", "Form1098E:RcpLName"}) {
            kel::qw::TCQW::FieldsQueueEntry e;
            e.QWFLDNAME = name;
            e.QWFLDDESC = name;
            q.add(e);
        }
        q.preparedFor = "FORM1098E";
        return q;
    }();
    return fields;
}

void readFilter(std::string_view text) {
    const kel::rt::ExprNode tree = kel::qw::checkQueryFilter(fieldList(), text, "fuzz query");
    (void)kel::rt::print(tree);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        switch (data[0] % 4) {
            case 0: readIni(text); break;
            case 1: readPicture(text); break;
            case 2: readExpression(text); break;
            case 3: readFilter(text); break;
        }
    } catch (const kel::Error&) {
    }
    return 0;
}
