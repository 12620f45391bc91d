/*
 * Tests the GNOME shortcut source against fake settings laid out per case, with no GIO involved.
 * The source reads each desktop action from one key of the shell or window manager schema, parses
 * its accelerator strings into key combinations, and reads hot corners from one boolean. The cases
 * show what it drops: empty, disabled or unknown accelerators, values of the wrong type and
 * missing keys.
 */
#include "KCFakeGSettings.h"
#include "KCGnomeShortcutSource.h"
#include "KCKeyboardTestValues.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace KCKeysyms;

namespace {

const QString shell = QStringLiteral("org.gnome.shell.keybindings");
const QString windowManager = QStringLiteral("org.gnome.desktop.wm.keybindings");
const QString interface = QStringLiteral("org.gnome.desktop.interface");

// Combined with | as in the accelerators, e.g. shift | super for <Shift><Super>.
constexpr KCKeyModifiers super = KCKeyModifier::Super;
constexpr KCKeyModifiers shift = KCKeyModifier::Shift;
constexpr KCKeyModifiers control = KCKeyModifier::Control;
constexpr KCKeyModifiers alt = KCKeyModifier::Alt;

// A source on settings the test lays out; the source owns them, the test keeps a pointer.
struct GnomeDesktop {
    // The fake is made here and moved into the source; the raw pointer stays usable as long as
    // source holds it.
    GnomeDesktop()
    {
        auto owned = std::make_unique<KCFakeGSettings>();
        settings = owned.get();
        source = std::make_unique<KCGnomeShortcutSource>(std::move(owned));
    }
    KCFakeGSettings *settings;
    std::unique_ptr<KCGnomeShortcutSource> source;
};

} // namespace

TEST(KCGnomeShortcutSourceTest, ReadsEachActionFromItsKey)
{
    GnomeDesktop desktop;
    desktop.settings->set(shell, QStringLiteral("toggle-overview"), QStringList{QStringLiteral("<Super>s")});
    desktop.settings->set(shell, QStringLiteral("toggle-application-view"), QStringList{QStringLiteral("<Super>a")});
    desktop.settings->set(windowManager, QStringLiteral("switch-to-workspace-left"),
                          QStringList{QStringLiteral("<Super>Page_Up"), QStringLiteral("<Super><Alt>Left"),
                                      QStringLiteral("<Control><Alt>Left")});
    desktop.settings->set(windowManager, QStringLiteral("switch-to-workspace-right"),
                          QStringList{QStringLiteral("<Super>Page_Down")});
    desktop.settings->set(windowManager, QStringLiteral("switch-input-source-backward"),
                          QStringList{QStringLiteral("<Shift><Super>space"), QStringLiteral("<Shift>XF86Keyboard")});
    desktop.settings->set(windowManager, QStringLiteral("switch-input-source"),
                          QStringList{QStringLiteral("<Super>space"), QStringLiteral("XF86Keyboard")});

    const KCDesktopShortcuts read = desktop.source->read();

    // Every accelerator of a key is kept, in order, so workspace-left maps to three combinations;
    // one with no modifiers, such as XF86Keyboard, gets an empty modifier set.
    const QMap<KCDesktopAction, QList<KCKeyCombination>> expected = {
        {KCDesktopAction::Overview, {{super, s}}},
        {KCDesktopAction::ApplicationLauncher, {{super, a}}},
        {KCDesktopAction::WorkspaceLeft, {{super, Page_Up}, {alt | super, Left}, {control | alt, Left}}},
        {KCDesktopAction::WorkspaceRight, {{super, Page_Down}}},
        // GNOME searches in the overview.
        {KCDesktopAction::Search, {{super, s}}},
        {KCDesktopAction::PreviousInputSource, {{shift | super, space}, {shift, XF86Keyboard}}},
        {KCDesktopAction::NextInputSource, {{super, space}, {{}, XF86Keyboard}}},
    };
    EXPECT_EQ(read.shortcuts, expected);
}

TEST(KCGnomeShortcutSourceTest, LeavesOutWhatCannotBePressed)
{
    struct Case {
        const char *what;
        QVariant value;
        QList<KCKeyCombination> expected;
    };
    // Entries that cannot become a combination are skipped and the rest kept; a lone string is
    // read as a one-item list, while a number gives nothing.
    const QList<Case> cases = {
        {"no shortcut", QStringList{}, {}},
        {"the empty accelerator", QStringList{QString()}, {}},
        {"the old word for none", QStringList{QStringLiteral("disabled")}, {}},
        {"a key no keysym has", QStringList{QStringLiteral("<Super>No_Such_Key")}, {}},
        {"an empty one before a real one", QStringList{QString(), QStringLiteral("<Super>Left")}, {{super, Left}}},
        {"a single string, as older releases kept it", QStringLiteral("<Super>Left"), {{super, Left}}},
        {"a value of another type", 42, {}},
        {"no such key on this release", QVariant(), {}},
    };
    // A fresh desktop for each case, so no key set by an earlier case remains.
    for (const Case &test : cases) {
        SCOPED_TRACE(test.what);
        GnomeDesktop desktop;
        // For an invalid value nothing is set, so the source finds the key missing.
        if (test.value.isValid())
            desktop.settings->set(windowManager, QStringLiteral("switch-to-workspace-left"), test.value);
        const KCDesktopShortcuts read = desktop.source->read();
        // An action with no combinations is left out of the map, not kept with an empty list.
        EXPECT_EQ(read.shortcuts.contains(KCDesktopAction::WorkspaceLeft), !test.expected.isEmpty());
        EXPECT_EQ(read.shortcuts.value(KCDesktopAction::WorkspaceLeft), test.expected);
    }
}

TEST(KCGnomeShortcutSourceTest, HotCornersAreTheOverviewInTheTopLeftCorner)
{
    struct Case {
        const char *what;
        QVariant value;
        QList<KCHotCorner> expected;
    };
    // Only a true boolean turns the corner on; the string "true" does not count as one.
    const QList<Case> cases = {
        {"on", true, {{KCScreenCorner::TopLeft, KCCornerAction::Overview}}},
        {"off", false, {}},
        {"a release without the key", QVariant(), {}},
        {"a value of another type", QStringLiteral("true"), {}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.what);
        GnomeDesktop desktop;
        if (test.value.isValid())
            desktop.settings->set(interface, QStringLiteral("enable-hot-corners"), test.value);
        EXPECT_EQ(desktop.source->read().hotCorners, test.expected);
    }
}

TEST(KCGnomeShortcutSourceTest, ReadsTheSettingsAfreshEachTime)
{
    // A change to the settings between two reads shows in the second, so the source keeps no copy
    // of what it read before.
    GnomeDesktop desktop;
    desktop.settings->set(windowManager, QStringLiteral("switch-input-source"), QStringList{QStringLiteral("<Super>space")});
    EXPECT_EQ(desktop.source->read().shortcuts.value(KCDesktopAction::NextInputSource), (QList<KCKeyCombination>{{super, space}}));
    desktop.settings->set(windowManager, QStringLiteral("switch-input-source"), QStringList{QStringLiteral("<Alt>Tab")});
    EXPECT_EQ(desktop.source->read().shortcuts.value(KCDesktopAction::NextInputSource), (QList<KCKeyCombination>{{alt, Tab}}));
}
