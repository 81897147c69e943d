/*
 * Checks that an engine exception keeps its native error code and appends it to its message text
 * after " - Native error: ".
 */
#include <gtest/gtest.h>

#include "engine/foundation/VOZExcept.h"

using voz::EVOZException;

TEST(EVOZException, MessageCarriesTheNativeCode) {
    EVOZException a(30016, "Value is Null");
    EXPECT_EQ(a.NativeError, 30016);
    EXPECT_STREQ(a.what(), "Value is Null - Native error: 30016");
    // Fmt fills the printf-style arguments into the message first, so the code suffix follows the
    // formatted text.
    auto b = EVOZException::Fmt(30004, "Memory limit exceeded (Limit = %d bytes)", 1048576);
    EXPECT_STREQ(b.what(), "Memory limit exceeded (Limit = 1048576 bytes) - Native error: 30004");
    EVOZException c(2011, "%s", {});
    EXPECT_STREQ(c.what(), "%s Arguments are invalid! - Native error:  2011");
    EXPECT_STREQ(EVOZException(2011, "x").what(), "x - Native error: 02011");
}
