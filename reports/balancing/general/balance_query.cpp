/*
 * Turns the chosen form type, filers and group-by levels into one SQL statement and reads its
 * result into rows. The order LoadFieldQueue gives the amount fields decides their numbers:
 * BuildBalanceStatement names the sums C1, C2 and so on in that order, and RunBalanceStatement
 * puts Cn back at index n - 1. The statement sums twice, first over the form rows in narrow groups
 * and then over those groups by level alone. Levels and fields must both be non-empty, as the
 * pieces are joined with fixed commas.
 */
#include "reports/balancing/general/balance_query.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "platform/dict/dict.h"
#include "platform/runtime/error.h"
#include "platform/runtime/text.h"
#include "reports/balancing/bal_rpt_job_parms.h"

namespace kel::reports::balancing {

namespace dict = kel::dict;

namespace {

// FLTQ:SORTORDER is a STRING(4): "Asc" keeps one trailing blank.
std::string direction(const std::string& order) {
    // Cuts or pads to exactly four characters, so "Desc" stays as it is and an empty order becomes
    // four blanks.
    std::string d = order.substr(0, 4);
    d.resize(4, ' ');
    return d;
}

}  // namespace

std::vector<LONG> ParseFilerList(std::string_view text) {
    FilerIds read = ReadFilerList(text);
    if (!read.problem.empty()) throw kel::Error("the list of chosen filers is not FilerIDs joined by commas: " + read.problem);
    // The ids are a member of a local object, which a return does not move by itself; std::move
    // saves copying the list.
    return std::move(read.ids);
}

std::vector<FieldQueueEntry> LoadFieldQueue(BYTE formType) {
    dict::File& f = dict::file("SysFormFields");
    f.open();
    std::vector<FieldQueueEntry> out;
    dict::Record& r = f.record();
    int rc = f.setStart("BY_FORMFIELDYEARFROM");
    // Walks the whole table in key order and filters in the loop. A failed setStart skips the loop
    // with its code still in rc, so the check after the loop reports it like a failed read.
    while (rc == dict::kNoError && (rc = f.next()) == dict::kNoError) {
        // An amount field the form uses now: both flags "A" (FormAmtField is not consulted).
        if (r.getLong("FormID") != formType || r.getText("FieldStatus") != "A" || r.getText("AmountStatus") != "A") continue;
        std::string column = r.getText("FieldName");
        if ((formType == 3 && column == "Box5Amt") || (formType == 22 && column == "Box5Num")) continue;
        FieldQueueEntry e;
        e.FORMAMTFIELD = column;
        e.DESCRIPTION = r.getText("Description");
        if (formType == 3) {
            std::string shortDesc = r.getText("ShortDesc");
            // Takes the number from the fifth and sixth characters, so "Box 12" gives 12 and "Box
            // 2a" gives 2. The blanks are trimmed because from_chars does not skip them. A text
            // that is too short or has no digit there leaves RECID at 0, which sorts ahead of the
            // numbered boxes.
            std::string digits = shortDesc.size() > 4 ? std::string(rt::trimSpaces(shortDesc.substr(4, 2))) : std::string();
            std::from_chars(digits.data(), digits.data() + digits.size(), e.RECID);
        } else {
            e.RECID = static_cast<LONG>(r.getLong("RecID"));
        }
        out.push_back(std::move(e));
    }
    f.close();
    if (rc != dict::kRecordNotAvailable)
        throw dict::DictError("the amount fields of form type " + std::to_string(formType) +
                              " cannot be read: " + dict::lastError().message);
    // The sort is stable, so fields with equal keys keep the order in which the table was read,
    // and the column numbers do not change between runs over the same data.
    std::stable_sort(out.begin(), out.end(), [&](const FieldQueueEntry& a, const FieldQueueEntry& b) {
        return formType == 5 ? a.DESCRIPTION < b.DESCRIPTION : a.RECID < b.RECID;
    });
    return out;
}

std::string BuildBalanceStatement(const BalanceQueryInput& in) {
    const std::string& T = in.table;
    // Modes 1 and 2 select corrections in the main arm, with a parent ID and a correction date
    // above 0. The others select originals, and from mode 3 on the correction date is not tested,
    // so originals that were corrected later count too.
    const std::string op = (in.isCorrections == 1 || in.isCorrections == 2) ? ">" : "=";

    std::string havingSelected;
    if (in.isCorrections < 3)
        havingSelected = "Having IsNull(" + T + ".CorrectionParentID,0) " + op + " 0 And IsNull(" + T +
                         ".Void,0) = 0  And IsNull(" + T + ".DateCorrected,0) " + op + " 0 ";
    else
        havingSelected = "Having IsNull(" + T + ".CorrectionParentID,0) " + op + " 0 And IsNull(" + T + ".Void,0) = 0 ";
    std::string havingOriginals = "Having IsNull(" + T + ".CorrectionParentID,0) = 0 And IsNull(" + T +
                                  ".Void,0) = 0   And IsNull(" + T + ".DateCorrected,0) = 0 ";

    // A text level reads NULL as "": a NULL and an empty value are one group, as they print alike.
    // A filer level orders by the filer's TIN (NULL read as "" too), then by FilerID, so that
    // filers sharing a TIN each print as one group.
    std::string levelColumns, groupColumns, outerLevels, orderList, filerJoin, filerTinGroup, filerTinColumn, tinColumn;
    for (std::size_t i = 0; i < in.levels.size(); ++i) {
        const std::string& c = in.levels[i].COLUMNNAME;
        const std::string d = direction(in.levels[i].SORTORDER);
        const std::string n = std::to_string(i + 1);
        const std::string sep = i == 0 ? "" : ",";
        // The inner query groups by the raw column, so NULL and an empty text form two inner
        // groups. Both carry '' as their level value, and the outer GROUP BY adds them together.
        groupColumns += sep + T + "." + c;
        outerLevels += sep + "Level" + n;
        if (c == "FilerID") {
            levelColumns += sep + T + "." + c + " as Level" + n;
            filerJoin = " Inner Join Quorvel.Filers on Quorvel.Filers.FilerID =  " + T + "." + c;
            filerTinGroup = ",Quorvel.Filers.Tin ";
            filerTinColumn = ",IsNull(Quorvel.Filers.Tin,'') as Tin ";
            tinColumn = ",Tin ";
            // A second level on FilerID in descending order adds ",Tin  Desc,Level2 Desc".
            orderList += sep + "Tin  " + d + ",Level" + n + " " + d;
        } else {
            levelColumns += sep + "IsNull(" + T + "." + c + ",'') as Level" + n;
            orderList += sep + "Level" + n + " " + d;
        }
    }
    if (in.isCorrections < 3) {
        // The HAVING conditions and the Status expression use these columns outside an aggregate,
        // so they must be grouped by. This splits one level group into several inner rows, which
        // the outer sums join again.
        groupColumns += filerTinGroup + "," + T + ".CorrectionParentID," + T + ".Void ," + T + ". FormStatus ," + T +
                        ".DateCorrected";
        levelColumns += filerTinColumn + "," + T + ".CorrectionParentID," + T + ".Void," + T + ".DateCorrected";
    } else {
        groupColumns += filerTinGroup + "," + T + ".CorrectionParentID," + T + ".Void ," + T + ". FormStatus ";
        levelColumns += filerTinColumn + "," + T + ".CorrectionParentID," + T + ".Void";
    }
    // Tin must be among the outer columns and groups because ORDER BY names it.
    // RunBalanceStatement passes over it when it binds the result.
    outerLevels += tinColumn;

    std::string sumColumns, outerSumColumns;
    for (std::size_t j = 0; j < in.fields.size(); ++j) {
        const std::string n = std::to_string(j + 1);
        const std::string sep = j == 0 ? "" : ",";
        sumColumns += sep + "Sum(" + in.fields[j].FORMAMTFIELD + ") as C" + n;
        outerSumColumns += sep + "Sum(C" + n + ") as C" + n;
    }
    if (!sumColumns.empty())
        sumColumns += ", Count(*) as TCount,CASE WHEN " + T + ".FormStatus < 100 THEN 1 ELSE 2 END AS Status ";
    if (!outerSumColumns.empty()) outerSumColumns += ", Sum(TCount) as TCount,Status ";

    // The chosen filers limit the form rows, so the statement holds whatever the levels are.
    std::string filerTerm = in.filers.empty() ? "" : T + ".FilerID in (" + JoinFilerIds(in.filers) + ") ";
    std::string filedFilter = in.filedOriginals ? " Where " + T + ".FormStatus In (3,4,6,7,8) " : "";
    std::string selectedWhere = filedFilter;
    // The status filter ends in a blank, so "And " can follow it directly; without that filter the
    // filer term opens its own WHERE.
    if (!filerTerm.empty()) selectedWhere += (filedFilter.empty() ? " Where " : "And ") + filerTerm;
    std::string originalsWhere = filerTerm.empty() ? "" : " Where " + filerTerm;

    std::string originalsUnion;
    // Mode 2 adds the uncorrected originals as a second arm. Union All keeps rows that are equal
    // in both arms, where a plain Union would drop one of them and lower the sums.
    if (in.isCorrections == 2)
        originalsUnion = " Union All SELECT " + levelColumns + "," + sumColumns + " From " + T + filerJoin +
                         originalsWhere + " GROUP  BY " + groupColumns + " " + havingOriginals;

    // Status is 1 for a FormStatus below 100 and 2 otherwise, so the outer HAVING leaves out forms
    // from 100 up, in both arms alike.
    return "SELECT " + outerLevels + "," + outerSumColumns + " FROM  (SELECT " + levelColumns + "," + sumColumns +
           " From " + T + filerJoin + selectedWhere + " GROUP  BY " + groupColumns + " " + havingSelected +
           originalsUnion + ") AS T1 GROUP BY " + outerLevels + ",STATUS HAVING STATUS = 1  ORDER BY " + orderList;
}

BalanceResult RunBalanceStatement(const std::string& statement) {
    BalanceResult out;
    dict::StatementFile result;
    result.setOwner(dict::connectString());
    if (result.run(statement) != dict::kNoError) {
        out.error = dict::lastError().driverMessage.empty() ? dict::lastError().message : dict::lastError().driverMessage;
        return out;
    }
    // Bind by name: the fields in order, up to the first without a name.
    struct Binding {
        int field;
        int level = -1;   // 0..3
        int column = -1;  // 0..19 the amounts, 20 the count
    };
    // The names are resolved once, before the first row, so the row loop only follows this list.
    std::vector<Binding> bound;
    const dict::Record& rec = result.record();
    for (std::size_t i = 0; i < rec.size(); ++i) {
        std::string name = rt::lowerAscii(rec.fields()[i].name);
        if (name.empty()) break;
        Binding b{static_cast<int>(i)};
        if (name.size() == 6 && name.compare(0, 5, "level") == 0 && name[5] >= '1' && name[5] <= '4') b.level = name[5] - '1';
        else if (name == "tcount") b.column = 20;
        else if (name.size() >= 2 && name.size() <= 3 && name[0] == 'c' &&
                 std::all_of(name.begin() + 1, name.end(), [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)); })) {
            // At most two digits reach std::stoi, so it cannot overflow; C0 and anything above C20
            // stay unbound.
            int n = std::stoi(name.substr(1));
            if (n >= 1 && n <= 20) b.column = n - 1;
        }
        if (b.level >= 0 || b.column >= 0) bound.push_back(b);
    }
    int rc;
    while ((rc = result.next()) == dict::kNoError) {
        BalanceResultRow row;
        for (const Binding& b : bound) {
            const std::string& name = rec.fields()[static_cast<std::size_t>(b.field)].name;
            if (b.level >= 0) row.LEVEL[static_cast<std::size_t>(b.level)] = rec.getText(name);
            else if (b.column == 20) row.COLUMN[20] = kel::rt::Decimal(rec.getLong(name)).round(2);
            else row.COLUMN[static_cast<std::size_t>(b.column)] = rec.getDecimal(name).round(2);
        }
        out.rows.push_back(std::move(row));
    }
    // Only kRecordNotAvailable is a normal end. After any other code the rows read so far stay in
    // the result beside the error, so a caller must test error before using them.
    if (rc != dict::kRecordNotAvailable)
        out.error = dict::lastError().driverMessage.empty() ? dict::lastError().message : dict::lastError().driverMessage;
    result.close();
    return out;
}

}  // namespace kel::reports::balancing
