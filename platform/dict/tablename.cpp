/*
 * Turns a form-type code into its table name with a plain switch that holds no state. The
 * numbering has gaps, and a code in a gap, such as 21 or 28, falls through to the empty string, so
 * a caller must test for that before building SQL with the name.
 */
#include "platform/dict/tablename.h"

namespace kel::dict {

std::string GetTableName(kel::rt::BYTE formType) {
    // The codes do not follow the form numbers: 16 is Form1098T, between Form1099S (15) and
    // Form5498 (17). A name therefore cannot be worked out from a neighbouring code.
    switch (formType) {
        case 1: return "Form1098";
        case 2: return "Form1099A";
        case 3: return "Form1099B";
        case 4: return "Form1099C";
        case 5: return "Form1099Div";
        case 6: return "Form1098E";
        case 7: return "Form1099G";
        case 8: return "Form1099Int";
        case 9: return "Form1099Ltc";
        case 10: return "Form1099Misc";
        case 11: return "Form1099Msa";
        case 12: return "Form1099OID";
        case 13: return "Form1099Patr";
        case 14: return "Form1099R";
        case 15: return "Form1099S";
        case 16: return "Form1098T";
        case 17: return "Form5498";
        case 18: return "Form5498Msa";
        case 19: return "FormW2G";
        case 20: return "FormW2";
        case 22: return "Form1042S";
        case 23: return "Form1099Q";
        case 24: return "Form1099Cap";
        case 25: return "Form1099H";
        case 26: return "Form5498Esa";
        case 27: return "Form1098C";
        case 29: return "Form3921";
        case 30: return "Form3922";
        case 32: return "Form1099K";
        case 38: return "Form8966";
        case 47: return "Form1098F";
        default: return "";
    }
}

}  // namespace kel::dict
