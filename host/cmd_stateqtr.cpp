// kelrpt stateqtr: the host's call of the state quarterly detail report. The rows come from a
// JSON file, fill the library's TypeStateQTRQueue, and the export is called by its exact name
// from the loaded library; the rows are printed afterwards in the order the report left them.
#include <dlfcn.h>

#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "host/command.h"
#include "host/command_args.h"
#include "host/kelrpt_session.h"
#include "kelrpt.h"
#include "platform/dict/globals.h"
#include "platform/runtime/bcd.h"
#include "platform/runtime/decimal.h"

namespace kel::host {

std::string readJobFile(const std::string& path);
void applyReportOutputOptions(const std::string& bandLog, const std::string& pdfDir);

namespace {

constexpr std::size_t kMaxRows = 100000;
using nlohmann::json;

template <std::size_t N>
void putText(char (&field)[N], const json& row, const char* name, const std::string& where, bool zeroTerminated = true) {
    std::string text;
    if (row.contains(name)) {
        if (!row[name].is_string()) throw kel::Error(where + ": " + name + " must be a text");
        text = row[name].get<std::string>();
    }
    std::size_t room = zeroTerminated ? N - 1 : N;
    if (text.size() > room) throw kel::Error(where + ": " + name + " holds " + std::to_string(text.size()) + " characters, at most " + std::to_string(room) + " fit");
    std::memset(field, zeroTerminated ? 0 : ' ', N);
    std::memcpy(field, text.data(), text.size());
}

long long putNumber(const json& row, const char* name, const std::string& where, long long lo, long long hi) {
    if (!row.contains(name)) return 0;
    if (!row[name].is_number_integer()) throw kel::Error(where + ": " + name + " must be a whole number");
    long long v = row[name].get<long long>();
    if (v < lo || v > hi) throw kel::Error(where + ": " + name + " " + std::to_string(v) + " is outside " + std::to_string(lo) + ".." + std::to_string(hi));
    return v;
}

void putAmount(std::uint8_t (&field)[7], const json& row, const char* name, const std::string& where) {
    std::string text = "0";
    if (row.contains(name)) {
        if (row[name].is_string()) text = row[name].get<std::string>();
        else if (row[name].is_number_integer()) text = std::to_string(row[name].get<long long>());
        else throw kel::Error(where + ": " + name + " must be an amount written as a text (\"1234.56\") or a whole number");
    }
    try {
        rt::encodeBcd(rt::Decimal::parse(text), 13, 2, field);
    } catch (const rt::DecimalError& e) {
        throw kel::Error(where + ": " + name + ": " + e.what());
    }
}

std::vector<TypeStateQTRQueue> readRows(const std::string& path) {
    json doc;
    try {
        doc = json::parse(readJobFile(path));
    } catch (const json::parse_error& e) {
        throw kel::Error(path + ": not JSON: " + e.what());
    }
    const json& list = doc.is_object() && doc.contains("rows") ? doc["rows"] : doc;
    if (!list.is_array()) throw kel::Error(path + ": the rows must be a list (or an object with \"rows\")");
    if (list.size() > kMaxRows) throw kel::Error(path + ": " + std::to_string(list.size()) + " rows, at most " + std::to_string(kMaxRows));
    static const char* const known[] = {"FILERID", "EINTINSUBKEY", "FILERNAME", "FORMTYPE", "LRCPNAME", "FRCPNAME", "RCPTIN",
                                        "STATE", "TAXABLEWAGES", "TAXWITHHELD", "QNO", "RCPTINTYPE"};
    std::vector<TypeStateQTRQueue> rows;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const json& r = list[i];
        std::string where = path + ": row " + std::to_string(i + 1);
        if (!r.is_object()) throw kel::Error(where + " is not an object");
        for (auto it = r.begin(); it != r.end(); ++it)
            if (std::find(std::begin(known), std::end(known), it.key()) == std::end(known)) throw kel::Error(where + ": unknown field " + it.key());
        TypeStateQTRQueue q;
        std::memset(&q, 0, sizeof q);
        q.FILERID = static_cast<std::int32_t>(putNumber(r, "FILERID", where, INT32_MIN, INT32_MAX));
        putText(q.EINTINSUBKEY, r, "EINTINSUBKEY", where);
        putText(q.FILERNAME, r, "FILERNAME", where);
        q.FORMTYPE = static_cast<std::uint8_t>(putNumber(r, "FORMTYPE", where, 0, 255));
        putText(q.LRCPNAME, r, "LRCPNAME", where);
        putText(q.FRCPNAME, r, "FRCPNAME", where);
        putText(q.RCPTIN, r, "RCPTIN", where);
        putText(q.STATE, r, "STATE", where, false);
        putAmount(q.TAXABLEWAGES, r, "TAXABLEWAGES", where);
        putAmount(q.TAXWITHHELD, r, "TAXWITHHELD", where);
        q.QNO = static_cast<std::uint8_t>(putNumber(r, "QNO", where, 0, 255));
        q.RCPTINTYPE = static_cast<std::uint8_t>(putNumber(r, "RCPTINTYPE", where, 0, 255));
        rows.push_back(q);
    }
    return rows;
}

using StateQTRReportFn = void (*)(KelRptStateQTRQueue*, std::uint8_t);

int runStateQtr(Context& ctx, const std::vector<std::string>& args) {
    const CommandArgs cmd("usage: kelrpt stateqtr ROWS.json [--detail] [--db FILE] [--bandlog FILE] [--pdf-dir DIR]", args,
                          {{"--detail"}, {"--db", 1}, {"--bandlog", 1}, {"--pdf-dir", 1}});
    if (cmd.words().size() > 1) cmd.refuse("stateqtr: one rows file only");
    if (cmd.words().empty()) cmd.refuse();
    const std::string& rowsPath = cmd.words()[0];
    const std::uint8_t detail = cmd.has("--detail") ? 1 : 0;
    const std::string db = cmd.value("--db"), bandLog = cmd.value("--bandlog"), pdfDir = cmd.value("--pdf-dir");
    std::vector<TypeStateQTRQueue> rows = readRows(rowsPath);

    LibrarySession session(ctx, db);
    applyReportOutputOptions(bandLog, pdfDir);
    // The export by its exact name, from the library this program loaded.
    auto report = reinterpret_cast<StateQTRReportFn>(::dlsym(RTLD_DEFAULT, "StateQTRReport"));
    if (report == nullptr) throw kel::Error("the library has no export StateQTRReport");
    KelRptStateQTRQueue queue{rows.data(), static_cast<std::int32_t>(rows.size())};
    report(&queue, detail);
    for (const TypeStateQTRQueue& r : rows)
        *ctx.out << std::string(r.STATE, 2) << "\t" << r.EINTINSUBKEY << "\t" << r.RCPTIN << "\n";
    return LibrarySession::status("stateqtr");
}

}  // namespace
}  // namespace kel::host

KEL_HOST_COMMAND("stateqtr",
                 "stateqtr ROWS.json [--detail] [--db FILE] [--bandlog FILE] [--pdf-dir DIR]\n"
                 "                              the state quarterly detail report over the rows of ROWS.json (a list of\n"
                 "                              objects with the TypeStateQTRQueue field names); prints the rows in the\n"
                 "                              order the report left them",
                 kel::host::runStateQtr);
