#pragma once
// The page header's texts of the control-totals reports by report mode, order and validation
// mode: title, correction-column caption, selection text, report caption and sort-order line.
// Pure: the run reads the state name, the zero-drop text and the query descriptions first.
#include <optional>
#include <string>

#include "platform/runtime/values.h"

namespace kel::reports {

struct TitleInputs {
    rt::BYTE mode = 0;
    rt::BYTE order = 0;
    rt::BYTE validationMode = 0;
    rt::LONG session = 0;
    std::string caption;           // the layout's caption ("1098-E Ext Report")
    std::string formName;          // GetFormName of the job's form type
    std::string filterState;       // two letters or blank
    std::string stateName;         // the state's name, without trailing blanks
    std::string currentQueryDesc;  // mode 5
    std::string wizardDescription; // mode 6 (ReportQuery as the wizard left it)
    std::string primaryFormName;   // ThreadMan:PrimaryFormName, mode 6 without a description
    std::string zeroDropText;      // mode 40
};

struct TitleTexts {
    std::optional<std::string> title;  // nothing: the layout's title stays
    std::string corrMsg;               // the correction column's caption
    std::string reportQuery;           // the selection text (cut to 100 by the caller's field)
    std::string caption;               // the report's caption
    std::string subtitle;              // "Report Order: ..."
};

TitleTexts MakeTitles(const TitleInputs& in);

}  // namespace kel::reports
