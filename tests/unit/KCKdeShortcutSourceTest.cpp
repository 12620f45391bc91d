/*
 * Tests the parser for KDE-style INI files and the shortcut source built on it, which reads
 * kglobalshortcutsrc and kwinrc from a single folder. The first test passes text straight to
 * KCKdeConfigFile::parse and checks its string and list lookups. The fixture tests write files
 * into a temporary folder and check the KCDesktopShortcuts that read() returns. Every read()
 * builds a new KCKdeShortcutSource, so a test can rewrite a file between reads and see only the
 * newest text.
 */
#include "KCKdeConfigFile.h"
#include "KCKdeShortcutSource.h"
#include "KCKeyboardTestValues.h"
#include "KCTestFiles.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace KCKeysyms;

namespace {

// Modifier sets that expected combinations pair with a keysym. The empty set is for keys pressed
// alone, such as Super_L or XF86Search.
constexpr KCKeyModifiers none;
constexpr KCKeyModifiers control = KCKeyModifier::Control;
constexpr KCKeyModifiers alt = KCKeyModifier::Alt;
constexpr KCKeyModifiers super = KCKeyModifier::Super;

// A configuration folder of the test's own with the two files the source reads.
class KCKdeShortcutSourceTest : public ::testing::Test {
protected:
    // ASSERT_TRUE inside a void helper returns only from the helper. A failed write therefore
    // skips the file, and the calling test goes on to fail on what it reads.
    void writeShortcuts(const QByteArray &text) { ASSERT_TRUE(KCTestFiles::writeAll(path("kglobalshortcutsrc"), text)); }
    void writeKwinrc(const QByteArray &text) { ASSERT_TRUE(KCTestFiles::writeAll(path("kwinrc"), text)); }
    QString path(const char *name) const { return QDir(folder.path()).filePath(QLatin1String(name)); }
    KCDesktopShortcuts read() const { return KCKdeShortcutSource(folder.path()).read(); }

    // Removed with its contents when the fixture is destroyed, so each test starts with neither
    // file present; NoFilesGiveNothing depends on that.
    QTemporaryDir folder;
};

} // namespace

// One document covers each parser rule: escapes undone, whitespace trimmed around =, the last of a
// repeated key kept, and a later header of the same group merged into the earlier one.
TEST(KCKdeConfigFileTest, ReadsEntriesAndUndoesEscapes)
{
    const KCKdeConfigFile file = KCKdeConfigFile::parse(
        "# a comment\n"
        "top=level\n"
        "[kwin]\n"
        "Overview=Meta+W\\tAlt+F1,Meta+W,Toggle Overview\n"
        "Spaces = \\sleading and trailing\\s \n"
        "Escapes=back\\\\slash \\x41\\x4a new\\nline\n"
        "Comma=Meta+\\,,Meta+\\,,Comma \\, inside\n"
        "Empty=\n"
        "Translated[de]=übersetzt\n"
        "Expanded[$e]=$HOME\n"
        "Twice=first\n"
        "Twice=second\n"
        "[services][org.kde.krunner.desktop]\n"
        "_launch=Alt+Space\\tSearch\n"
        "[Locked][$i]\n"
        "key=value\n"
        "[kwin]\n"
        "Again=merged\n");

    // Keys before any header go into a group named <default>.
    EXPECT_EQ(file.string(QStringLiteral("<default>"), QStringLiteral("top")), QStringLiteral("level"));
    // string() keeps the value whole, with escapes undone and commas kept. list() splits the value
    // at unescaped commas, so the Overview value gives three items and the first still holds its
    // tab.
    EXPECT_EQ(file.string(QStringLiteral("kwin"), QStringLiteral("Overview")), QStringLiteral("Meta+W\tAlt+F1,Meta+W,Toggle Overview"));
    EXPECT_EQ(file.list(QStringLiteral("kwin"), QStringLiteral("Overview")),
              (QStringList{QStringLiteral("Meta+W\tAlt+F1"), QStringLiteral("Meta+W"), QStringLiteral("Toggle Overview")}));
    // Spaces around = and at the end of the line are trimmed before escapes are undone, so \s is
    // how a value keeps a space at either edge.
    EXPECT_EQ(file.string(QStringLiteral("kwin"), QStringLiteral("Spaces")), QStringLiteral(" leading and trailing "));
    EXPECT_EQ(file.string(QStringLiteral("kwin"), QStringLiteral("Escapes")), QStringLiteral("back\\slash AJ new\nline"));
    // An escaped comma is a literal comma and does not split the list, so Meta+\,,Meta+\,,Comma \,
    // inside gives exactly three items.
    EXPECT_EQ(file.list(QStringLiteral("kwin"), QStringLiteral("Comma")),
              (QStringList{QStringLiteral("Meta+,"), QStringLiteral("Meta+,"), QStringLiteral("Comma , inside")}));
    // A key with an empty value is present: string() gives an empty string and list() an empty
    // list, not nullopt.
    EXPECT_EQ(file.string(QStringLiteral("kwin"), QStringLiteral("Empty")), QString());
    EXPECT_EQ(file.list(QStringLiteral("kwin"), QStringLiteral("Empty")), QStringList());
    // A key with a locale suffix such as [de] is not found under its bare name. A [$e] suffix is
    // dropped and the value is kept without expansion.
    EXPECT_EQ(file.string(QStringLiteral("kwin"), QStringLiteral("Translated")), std::nullopt);
    EXPECT_EQ(file.string(QStringLiteral("kwin"), QStringLiteral("Expanded")), QStringLiteral("$HOME"));
    EXPECT_EQ(file.string(QStringLiteral("kwin"), QStringLiteral("Twice")), QStringLiteral("second"));
    // A second [kwin] header adds to the first group rather than replacing it.
    EXPECT_EQ(file.string(QStringLiteral("kwin"), QStringLiteral("Again")), QStringLiteral("merged"));
    // A header made of two bracket pairs becomes one group named by the text between the outer
    // brackets, with the inner ][ kept. A trailing [$i] flag is dropped from the group name.
    EXPECT_EQ(file.string(QStringLiteral("services][org.kde.krunner.desktop"), QStringLiteral("_launch")),
              QStringLiteral("Alt+Space\tSearch"));
    EXPECT_EQ(file.string(QStringLiteral("Locked"), QStringLiteral("key")), QStringLiteral("value"));
    // An absent key or an absent group gives nullopt from either lookup.
    EXPECT_EQ(file.string(QStringLiteral("kwin"), QStringLiteral("Missing")), std::nullopt);
    EXPECT_EQ(file.list(QStringLiteral("Missing"), QStringLiteral("Overview")), std::nullopt);
}

// Only the first comma field, the active shortcut, is used. Tab-separated alternatives become
// several combinations in order. Meta becomes the Super modifier, and a bare Meta becomes Super_L
// with no modifier. Switch to Next Keyboard Layout, whose active field is none, does not appear in
// the result.
TEST_F(KCKdeShortcutSourceTest, ReadsTheActiveShortcutsOfEachAction)
{
    writeShortcuts("[KDE Keyboard Layout Switcher]\n"
                   "Switch to Last-Used Keyboard Layout=Meta+Alt+L,Meta+Alt+L,Switch to Last-Used Keyboard Layout\n"
                   "Switch to Next Keyboard Layout=none,Meta+Alt+K,Switch to Next Keyboard Layout\n"
                   "_k_friendly_name=Keyboard Layout Switcher\n"
                   "\n"
                   "[kwin]\n"
                   "ExposeAll=Ctrl+F10,Ctrl+F10,Toggle Present Windows (All desktops)\n"
                   "Overview=Meta+W\\tAlt+F1,Meta+W,Toggle Overview\n"
                   "Switch One Desktop to the Left=Meta+Ctrl+Left,Meta+Ctrl+Left,Switch One Desktop to the Left\n"
                   "Switch One Desktop to the Right=Meta+Ctrl+Right,Meta+Ctrl+Right,Switch One Desktop to the Right\n"
                   "\n"
                   "[plasmashell]\n"
                   "activate application launcher=Meta\\tAlt+F1,Meta\\tAlt+F1,Activate Application Launcher\n"
                   "\n"
                   "[services][org.kde.krunner.desktop]\n"
                   "_launch=Alt+Space\\tAlt+F2\\tSearch\n");

    // The services entry has a single field with three tab-separated items, and its last item,
    // Search, becomes XF86Search. ExposeAll adds nothing here because Overview is also present and
    // is taken first.
    const QMap<KCDesktopAction, QList<KCKeyCombination>> expected = {
        {KCDesktopAction::Overview, {{super, w}, {alt, F1}}},
        {KCDesktopAction::ApplicationLauncher, {{none, Super_L}, {alt, F1}}},
        {KCDesktopAction::WorkspaceLeft, {{control | super, Left}}},
        {KCDesktopAction::WorkspaceRight, {{control | super, Right}}},
        {KCDesktopAction::Search, {{alt, space}, {alt, F2}, {none, XF86Search}}},
        {KCDesktopAction::PreviousInputSource, {{alt | super, l}}},
    };
    EXPECT_EQ(read().shortcuts, expected);
}

// Plasma releases kept some actions in other places; the first place the file has is the
// action's, also when the user took its shortcut away there.
TEST_F(KCKdeShortcutSourceTest, TakesAnActionFromTheFirstPlaceTheFileHas)
{
    struct Case {
        const char *what;
        QByteArray file;
        KCDesktopAction action;
        QList<KCKeyCombination> expected;
    };
    // In the third case the escaped comma makes the single item a two-chord sequence that cannot
    // be pressed as one combination, so the action is dropped. In the last case the first field is
    // empty, and the default in the second field is not used.
    const QList<Case> cases = {
        {"Present Windows where there is no overview",
         "[kwin]\nExposeAll=Ctrl+F10,Ctrl+F10,Toggle Present Windows (All desktops)\n", KCDesktopAction::Overview,
         {{control, F10}}},
        {"an overview without a shortcut",
         "[kwin]\nOverview=none,Meta+W,Toggle Overview\nExposeAll=Ctrl+F10,Ctrl+F10,Toggle Present Windows\n",
         KCDesktopAction::Overview, {}},
        {"an overview whose shortcuts cannot be pressed", "[kwin]\nOverview=Ctrl+X\\, Ctrl+C,Meta+W,Toggle Overview\n",
         KCDesktopAction::Overview, {}},
        {"KRunner as a component", "[org.kde.krunner.desktop]\n_launch=Alt+Space\\tAlt+F2,Alt+Space\\tAlt+F2,KRunner\n",
         KCDesktopAction::Search, {{alt, space}, {alt, F2}}},
        {"KRunner before it was a desktop file", "[krunner]\nrun command=Alt+F2,Alt+F2,Run Command\n",
         KCDesktopAction::Search, {{alt, F2}}},
        {"the service's own entry over the component's",
         "[org.kde.krunner.desktop]\n_launch=Alt+F2,Alt+F2,KRunner\n[services][org.kde.krunner.desktop]\n_launch=Meta+S\n",
         KCDesktopAction::Search, {{super, s}}},
        {"a launcher shortcut cleared", "[plasmashell]\nactivate application launcher=,Meta\\tAlt+F1,Activate Application Launcher\n",
         KCDesktopAction::ApplicationLauncher, {}},
    };
    // Each case overwrites kglobalshortcutsrc, and read() builds a fresh source, so no case sees
    // text from an earlier one.
    for (const Case &test : cases) {
        SCOPED_TRACE(test.what);
        writeShortcuts(test.file);
        const KCDesktopShortcuts shortcuts = read();
        EXPECT_EQ(shortcuts.shortcuts.value(test.action), test.expected);
        // An action without a usable shortcut is left out of the map entirely, not stored with an
        // empty list.
        EXPECT_EQ(shortcuts.shortcuts.contains(test.action), !test.expected.isEmpty());
    }
}

// With neither file in the folder, read() returns empty shortcuts and corners instead of failing.
TEST_F(KCKdeShortcutSourceTest, NoFilesGiveNothing)
{
    const KCDesktopShortcuts shortcuts = read();
    EXPECT_TRUE(shortcuts.shortcuts.isEmpty());
    EXPECT_TRUE(shortcuts.hotCorners.isEmpty());
}

// Corners come from kwinrc. [ElectricBorders] names an action for each corner, and effect groups
// list border numbers in their BorderActivate keys.
TEST_F(KCKdeShortcutSourceTest, ReadsTheScreenCorners)
{
    struct Case {
        const char *what;
        QByteArray kwinrc;
        QList<KCHotCorner> expected;
    };
    // The expected lists fix the order: [ElectricBorders] entries come first, then effect corners,
    // and a corner already taken is not given again. In the third case desktopgrid lists two
    // borders, one of which ShowDesktop already holds. None, Unknown, edges and numbers that name
    // no corner add nothing. An effect set to false under [Plugins] contributes no corners.
    // BorderActivateAll maps to Overview and BorderActivateClass to ApplicationWindows.
    const QList<Case> cases = {
        {"the window manager's own actions",
         "[ElectricBorders]\nTopLeft=LockScreen\nTopRight=KRunner\nBottomLeft=ActivityManager\nBottomRight=ApplicationLauncher\n",
         {{KCScreenCorner::TopLeft, KCCornerAction::LockScreen},
          {KCScreenCorner::TopRight, KCCornerAction::Search},
          {KCScreenCorner::BottomLeft, KCCornerAction::ActivityManager},
          {KCScreenCorner::BottomRight, KCCornerAction::ApplicationLauncher}}},
        {"corners that do nothing", "[ElectricBorders]\nTopLeft=None\nBottomRight=Unknown\n[Effect-overview]\nBorderActivate=9\n", {}},
        {"effects, an action's corner taken first",
         "[ElectricBorders]\nBottomRight=ShowDesktop\n"
         "[Effect-overview]\nBorderActivate=7\n"
         "[Effect-windowview]\nBorderActivateClass=5\n"
         "[Effect-desktopgrid]\nBorderActivate=3,1\n",
         {{KCScreenCorner::BottomRight, KCCornerAction::ShowDesktop},
          {KCScreenCorner::TopLeft, KCCornerAction::Overview},
          {KCScreenCorner::BottomLeft, KCCornerAction::ApplicationWindows},
          {KCScreenCorner::TopRight, KCCornerAction::Overview}}},
        {"edges are no corners", "[Effect-overview]\nBorderActivate=0,2,4,6\n", {}},
        {"an effect turned off", "[Plugins]\noverviewEnabled=false\nwindowviewEnabled=true\n[Effect-overview]\nBorderActivate=7\n"
                                 "[Effect-windowview]\nBorderActivateAll=1\n",
         {{KCScreenCorner::TopRight, KCCornerAction::Overview}}},
        {"Present Windows and the desktop grid of older releases",
         "[Effect-PresentWindows]\nBorderActivateAll=7\nBorderActivateClass=3\n[Effect-DesktopGrid]\nBorderActivate=1\n",
         {{KCScreenCorner::TopLeft, KCCornerAction::Overview},
          {KCScreenCorner::BottomRight, KCCornerAction::ApplicationWindows},
          {KCScreenCorner::TopRight, KCCornerAction::Overview}}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.what);
        writeKwinrc(test.kwinrc);
        // The lists are compared in order, so a right set of corners in a different order still
        // fails.
        EXPECT_EQ(read().hotCorners, test.expected);
    }
}
