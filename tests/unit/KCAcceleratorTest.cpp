/*
 * Table tests for turning shortcut text into a key combination of modifier flags and a keysym. One
 * table covers the GTK accelerator form and the other the Qt key-sequence form. A nullopt case
 * means the text must be refused.
 */
#include "KCAccelerator.h"
#include "KCKeyboardTestValues.h"

#include <QList>

#include <gtest/gtest.h>

#include <optional>

using namespace KCKeysyms;

namespace {

// Modifier sets named for the tables. none is the empty set, and the others combine with |.
constexpr KCKeyModifiers none;
constexpr KCKeyModifiers shift = KCKeyModifier::Shift;
constexpr KCKeyModifiers control = KCKeyModifier::Control;
constexpr KCKeyModifiers alt = KCKeyModifier::Alt;
constexpr KCKeyModifiers super = KCKeyModifier::Super;

struct Case {
    const char *text;
    std::optional<KCKeyCombination> expected;
};

// parse is a plain function pointer, so KCAccelerator::fromGtk and fromQt can both be passed.
// Modifiers are compared as integer bit sets.
void expectCases(const QList<Case> &cases, std::optional<KCKeyCombination> (*parse)(const QString &))
{
    for (const Case &test : cases) {
        SCOPED_TRACE(test.text);
        const auto parsed = parse(QString::fromUtf8(test.text));
        // An ASSERT returns from expectCases, so a presence mismatch ends the whole table and
        // keeps an empty parsed from being dereferenced.
        ASSERT_EQ(parsed.has_value(), test.expected.has_value());
        if (parsed) {
            EXPECT_EQ(parsed->modifiers.toInt(), test.expected->modifiers.toInt());
            EXPECT_EQ(parsed->keysym, test.expected->keysym);
        }
    }
}

} // namespace

TEST(KCAcceleratorTest, ReadsGnomeAccelerators)
{
    // In the GTK form, modifier names ignore case and repeats collapse. Primary and Ctrl mean
    // Control, Mod1 and Mod4 mean Alt and Super, and surrounding spaces are ignored. Release, a
    // bare modifier, an unclosed bracket or a key name not known, such as Above_Tab, is refused.
    expectCases(
        {
            {"<Super>Left", KCKeyCombination{super, Left}},
            {"<Primary><Alt>Down", KCKeyCombination{control | alt, Down}},
            {"<Shift><Super>Page_Down", KCKeyCombination{shift | super, Page_Down}},
            {"<Control><Shift><Alt><Super>Up", KCKeyCombination{shift | control | alt | super, Up}},
            {"<Ctrl>Escape", KCKeyCombination{control, Escape}},
            {"<Mod1>F2", KCKeyCombination{alt, F2}},
            {"<Mod4>Tab", KCKeyCombination{super, Tab}},
            // Meta and Hyper are pressed with the Alt and Super keys on the default keymaps.
            {"<Meta>s", KCKeyCombination{alt, s}},
            {"<Hyper>s", KCKeyCombination{super, s}},
            {"<super><PRIMARY>space", KCKeyCombination{control | super, space}},
            {"<Super><Super>a", KCKeyCombination{super, a}},
            // The key, not the character: an upper-case letter is its key's lower-case keysym.
            {"<Shift><Super>A", KCKeyCombination{shift | super, a}},
            {"<Super>page_up", KCKeyCombination{super, Page_Up}},
            {"<Super>comma", KCKeyCombination{super, comma}},
            {"XF86Keyboard", KCKeyCombination{none, XF86Keyboard}},
            {" <Super>Left ", KCKeyCombination{super, Left}},
            {"", std::nullopt},
            {"disabled", std::nullopt},
            {"<Super>", std::nullopt},
            {"<Super>No_Such_Key", std::nullopt},
            {"<Super>Above_Tab", std::nullopt},
            {"<Release><Super>a", std::nullopt},
            {"<Super Left", std::nullopt},
        },
        &KCAccelerator::fromGtk);
}

TEST(KCAcceleratorTest, ReadsKdeShortcuts)
{
    // In the Qt form, names ignore case and some have short aliases: PgDown, Esc, Backtab. A plus
    // standing where a key is expected is the plus key, and a lone modifier is its left-hand key.
    // A multi-chord sequence, Hyper, a trailing plus or modifiers with no key is refused.
    expectCases(
        {
            {"Meta+Ctrl+Left", KCKeyCombination{control | super, Left}},
            {"Meta+W", KCKeyCombination{super, w}},
            {"Alt+F1", KCKeyCombination{alt, F1}},
            {"Meta+Alt+L", KCKeyCombination{alt | super, l}},
            {"Shift+Ctrl+Alt+Meta+Up", KCKeyCombination{shift | control | alt | super, Up}},
            {"meta+ctrl+right", KCKeyCombination{control | super, Right}},
            {"Alt+Space", KCKeyCombination{alt, space}},
            {"Ctrl+PgDown", KCKeyCombination{control, Page_Down}},
            {"Ctrl+PgUp", KCKeyCombination{control, Page_Up}},
            {"Ctrl+Esc", KCKeyCombination{control, Escape}},
            {"Shift+Backtab", KCKeyCombination{shift, ISO_Left_Tab}},
            {"Search", KCKeyCombination{none, XF86Search}},
            {"Meta+,", KCKeyCombination{super, comma}},
            {"Ctrl++", KCKeyCombination{control, plus}},
            {"+", KCKeyCombination{none, plus}},
            // A modifier by itself is its key pressed alone.
            {"Meta", KCKeyCombination{none, Super_L}},
            {"Ctrl", KCKeyCombination{none, Control_L}},
            {"none", std::nullopt},
            {"", std::nullopt},
            {"Ctrl+X, Ctrl+C", std::nullopt},
            {"Meta+Shift", std::nullopt},
            {"Hyper+A", std::nullopt},
            {"Meta+No Such Key", std::nullopt},
            {"Meta+", std::nullopt},
        },
        &KCAccelerator::fromQt);
}
