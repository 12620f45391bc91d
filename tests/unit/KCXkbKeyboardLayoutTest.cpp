/*
 * Checks that an XKB keyboard built from five names maps keysyms to keycodes. It also checks that
 * a keyboard whose layout cannot be built reports itself invalid and maps nothing.
 */
#include "KCKeyboardTestValues.h"
#include "KCXkbKeyboardLayout.h"

#include <QList>

#include <gtest/gtest.h>

using namespace KCKeysyms;

// A pc105 "us" keyboard, whatever this machine's own defaults are.
TEST(KCXkbKeyboardLayoutTest, FindsTheKeyOfAKeysym)
{
    const KCXkbKeyboardLayout layout({QStringLiteral("evdev"), QStringLiteral("pc105"), QStringLiteral("us"), QString(), QString()});
    // ASSERT stops the test here, so no keycode lookups run against a layout that failed to build.
    ASSERT_TRUE(layout.isValid());
    struct Case {
        const char *what;
        quint32 keysym;
        quint32 keycode;
    };
    const QList<Case> cases = {
        {"space", space, 65},
        {"Left", Left, 113},
        {"Page_Down", Page_Down, 117},
        {"a letter", w, 25},
        {"a letter's shifted keysym is made by the same key", 'W', 25},
        {"the left Super key", Super_L, 133},
        {"Escape", Escape, 9},
        {"the search key", XF86Search, 225},
        {"a keysym no key makes", 0x10000e9, 0},
    };
    for (const Case &test : cases) {
        // Tags any failing expectation with the case's description.
        SCOPED_TRACE(test.what);
        // An expected keycode of 0 marks a keysym that no key produces.
        EXPECT_EQ(layout.keycodeForKeysym(test.keysym), test.keycode);
    }
}

TEST(KCXkbKeyboardLayoutTest, AKeyboardThatCannotBeMadeHasNoKeys)
{
    const KCXkbKeyboardLayout layout({QStringLiteral("evdev"), QStringLiteral("pc105"), QStringLiteral("no-such-layout"), QString(), QString()});
    EXPECT_FALSE(layout.isValid());
    // An invalid layout still answers lookups, returning 0 rather than failing.
    EXPECT_EQ(layout.keycodeForKeysym(space), 0u);
}
