/*
 * Checks how a text becomes a Code 39 string: trimmed, put in upper case, optionally given a check
 * character, and framed by asterisks.
 */
#include <gtest/gtest.h>

#include "platform/dict/barcode.h"
#include "platform/runtime/error.h"

using kel::dict::BarcodeClass;

TEST(BarcodeClass, TextIsFramedByStartStop) {
    BarcodeClass code;
    code.Init("A1  ");  // trailing blanks of the STRING field are not encoded
    EXPECT_EQ(code.EncodedText(), "*A1*");
    EXPECT_FALSE(code.Empty());
    code.Kill();
    EXPECT_TRUE(code.Empty());
}

TEST(BarcodeClass, CheckCharacterModulo43) {
    BarcodeClass code;
    code.Init("CODE39", true);  // C12 O24 D13 E14 3 3 9 9 = 75; 75 mod 43 = 32 -> 'W'
    EXPECT_EQ(code.EncodedText(), "*CODE39W*");
    // A second Init replaces the former text without a Kill between, and the check character is
    // off unless asked for.
    code.Init("code39");
    EXPECT_EQ(code.EncodedText(), "*CODE39*");
}

TEST(BarcodeClass, RefusesCharactersOutsideTheSet) {
    BarcodeClass code;
    EXPECT_THROW(code.Init("AB#1"), kel::Error);
    EXPECT_THROW(code.Init("A*B"), kel::Error);
    // EXPECT_THROW discards the exception, so the call is repeated to read its message, which
    // counts letters from 1.
    try {
        code.Init("AB#1");
    } catch (const kel::Error& e) {
        EXPECT_NE(std::string(e.what()).find("'#', letter 3 of \"AB#1\""), std::string::npos) << e.what();
    }
    code.Init("   ");
    EXPECT_TRUE(code.Empty());
}
