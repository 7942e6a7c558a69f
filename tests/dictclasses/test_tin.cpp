/*
 * Checks how TinClass turns a stored TIN and its type into display text: nine digits, with or
 * without dashes, are regrouped as 2-7 for type 1 and 3-2-4 for type 2, and other text is left
 * ungrouped.
 */
#include <gtest/gtest.h>

#include "platform/dict/tin.h"

using kel::dict::TinClass;

TEST(TinClass, FormatsByTinType) {
    struct Case {
        const char* tin;
        int type;
        const char* formatted;
    } cases[] = {
        {"123456789", 1, "12-3456789"},
        {"123456789", 2, "123-45-6789"},
        {"12-3456789", 2, "123-45-6789"},   // stored with the other type's dashes
        {"123-45-6789 ", 1, "12-3456789"},
        {"123456789", 0, "123456789"},
        {"", 1, ""},                         // a blank TIN stays blank
        {"           ", 2, ""},
        {"Applied For", 1, "Applied For"},
        {"12345678", 1, "12345678"},         // too few digits: as given
        {"1234567890", 2, "1234567890"},
        {"12345678X", 2, "12345678X"},
    };
    TinClass tin;
    tin.Init();
    for (const Case& c : cases) {
        // One object serves all cases, so a result left over from the case before would show up
        // here.
        tin.Process(c.tin, static_cast<std::uint8_t>(c.type));
        EXPECT_EQ(tin.GetFormatted(), c.formatted) << "\"" << c.tin << "\" type " << c.type;
        EXPECT_LE(tin.GetFormatted().size(), TinClass::kWidth);
    }
}

TEST(TinClass, NeverLongerThanTheField) {
    TinClass tin;
    // Fifteen digits fit no grouping, so the text stays undashed and is cut to 11 characters.
    tin.Process("123456789012345", 1);
    EXPECT_EQ(tin.GetFormatted(), "12345678901");
}
