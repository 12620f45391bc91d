/*
 * Checks the hot-keys report: KCHotKeysReport reads shortcuts and hot corners from a desktop
 * shortcut source, turns each shortcut's key into a keycode through a keyboard layout, and prints
 * a JSON object keyed by action numbers, plus "originalKeys", "osVersion" and "hotCorners". Most
 * tests drive it with the fixture's fake source and fake layout and compare the parsed JSON. The
 * last two run GNOME's settings and KDE's shortcut files through a real xkbcommon "us" keyboard.
 * The KDE one also waits for KCHotKeysPreferences to notice a changed file and signal it.
 */
#include "KCFakeDesktopShortcutSource.h"
#include "KCFakeGSettings.h"
#include "KCGnomeShortcutSource.h"
#include "KCHotKeysPreferences.h"
#include "KCHotKeysReport.h"
#include "KCKdeShortcutSource.h"
#include "KCKeyboardTestValues.h"
#include "KCXkbKeyboardLayout.h"

#include <QDir>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace KCKeysyms;

namespace {

// Modifier sets that the shortcut tables combine with |; none is the empty set, for shortcuts made
// of a single key.
constexpr KCKeyModifiers none;
constexpr KCKeyModifiers shift = KCKeyModifier::Shift;
constexpr KCKeyModifiers control = KCKeyModifier::Control;
constexpr KCKeyModifiers alt = KCKeyModifier::Alt;
constexpr KCKeyModifiers super = KCKeyModifier::Super;

// Passed to every report and expected back unchanged as "osVersion".
const QString version = QStringLiteral("12.0.0");

// A keyboard whose keys the test names.
class KCFakeKeyboardLayout final : public KCKeyboardLayout {
public:
    // Any keysym the test did not list gives keycode 0, which AKeyTheKeyboardLacksHasKeyCodeZero
    // relies on.
    quint32 keycodeForKeysym(quint32 keysym) const override { return keycodes.value(keysym, 0); }
    QHash<quint32, quint32> keycodes;
};

// The keyboard xkbcommon makes of a pc105 "us" keyboard, whatever this machine's defaults are.
KCXkbKeyboardLayout::Names usKeyboard()
{
    return {QStringLiteral("evdev"), QStringLiteral("pc105"), QStringLiteral("us"), QString(), QString()};
}

// Uses EXPECT rather than ASSERT because a helper that returns a value cannot ASSERT. On bad JSON
// the test fails here with the report text printed, and the empty object returned makes the
// comparison after it fail too.
QJsonObject parse(const QString &report)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(report.toUtf8(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << report.toStdString();
    EXPECT_TRUE(document.isObject());
    return document.object();
}

// Builds the arrays the report writes for each action; keysym constants widen to qint64 so they
// sit among the plain numbers.
QJsonArray numbers(std::initializer_list<qint64> values)
{
    QJsonArray array;
    for (const qint64 value : values)
        array.append(value);
    return array;
}

class KCHotKeysReportTest : public ::testing::Test {
protected:
    // Builds a new report on each call over the fixture's source and layout, so a test can change
    // source.shortcuts between calls and see the change.
    QJsonObject report() const { return parse(KCHotKeysReport(source, layout, version).getSystemInformation()); }

    KCFakeDesktopShortcutSource source;
    KCFakeKeyboardLayout layout;
};

} // namespace

TEST_F(KCHotKeysReportTest, ReportsEachActionUnderItsNumber)
{
    source.shortcuts.shortcuts = {
        {KCDesktopAction::Overview, {{super, w}}},
        {KCDesktopAction::ApplicationLauncher, {{none, Super_L}}},
        {KCDesktopAction::WorkspaceLeft, {{control | super, Left}}},
        {KCDesktopAction::WorkspaceRight, {{shift | super, Page_Down}}},
        {KCDesktopAction::Search, {{alt, space}}},
        {KCDesktopAction::PreviousInputSource, {{shift | control | alt | super, space}}},
        {KCDesktopAction::NextInputSource, {{super, space}}},
    };
    // Lists only the keysyms used above; each maps to the keycode that must show up in
    // "originalKeys".
    layout.keycodes = {{w, 25}, {Super_L, 133}, {Left, 113}, {Page_Down, 117}, {space, 65}};

    // Each action's array lists its modifiers' numbers in one fixed order, then its key; compare
    // the four-modifier entry with the single-modifier ones.
    const QJsonObject expected{
        {QStringLiteral("32"), numbers({65515, w})},
        {QStringLiteral("33"), numbers({65515})},
        {QStringLiteral("79"), numbers({65507, 65515, Left})},
        {QStringLiteral("81"), numbers({65505, 65515, Page_Down})},
        {QStringLiteral("64"), numbers({65513, 32})},
        {QStringLiteral("60"), numbers({65505, 65507, 65513, 65515, 32})},
        {QStringLiteral("61"), numbers({65515, 32})},
        // In the order of the numbers above: 32, 33, 79, 81, 64, 60, 61.
        {QStringLiteral("originalKeys"), numbers({25, 133, 113, 117, 65, 65, 65})},
        {QStringLiteral("osVersion"), version},
        {QStringLiteral("hotCorners"), QJsonObject()},
    };
    EXPECT_EQ(report(), expected);
}

TEST_F(KCHotKeysReportTest, ReportsTheFirstShortcutThatNamesAKey)
{
    // Overview's first shortcut has keysym 0 and is skipped for Alt+F1, although Super+w follows.
    // ApplicationLauncher has only a keysym-0 shortcut and WorkspaceLeft has none, so both are
    // left out of the report.
    source.shortcuts.shortcuts = {
        {KCDesktopAction::Overview, {{super, 0}, {alt, F1}, {super, w}}},
        {KCDesktopAction::ApplicationLauncher, {{super, 0}}},
        {KCDesktopAction::WorkspaceLeft, {}},
    };
    layout.keycodes = {{F1, 67}};

    const QJsonObject read = report();
    EXPECT_EQ(read.value(QStringLiteral("32")), numbers({65513, F1}));
    EXPECT_FALSE(read.contains(QStringLiteral("33")));
    EXPECT_FALSE(read.contains(QStringLiteral("79")));
    // Holds one keycode only, since the actions left out add none; F1 is the only keysym the
    // layout knows here.
    EXPECT_EQ(read.value(QStringLiteral("originalKeys")), numbers({67}));
}

// A keysym no key of the keyboard makes is still reported; its key is 0.
TEST_F(KCHotKeysReportTest, AKeyTheKeyboardLacksHasKeyCodeZero)
{
    // Search is listed first, yet "originalKeys" below gives WorkspaceLeft's keycode first: the
    // report walks the actions in its own order, not the source's.
    source.shortcuts.shortcuts = {{KCDesktopAction::Search, {{none, XF86Search}}}, {KCDesktopAction::WorkspaceLeft, {{super, Left}}}};
    layout.keycodes = {{Left, 113}};

    const QJsonObject read = report();
    EXPECT_EQ(read.value(QStringLiteral("64")), numbers({XF86Search}));
    // XF86Search is missing from layout.keycodes, so its keycode is 0, while its entry under "64"
    // still holds the keysym.
    EXPECT_EQ(read.value(QStringLiteral("originalKeys")), numbers({113, 0}));
}

TEST_F(KCHotKeysReportTest, NothingFoundStillGivesAReport)
{
    // The fixture's source is left empty: no shortcuts and no hot corners.
    const QString text = KCHotKeysReport(source, layout, version).getSystemInformation();
    EXPECT_EQ(parse(text), (QJsonObject{{QStringLiteral("originalKeys"), QJsonArray()},
                                        {QStringLiteral("osVersion"), version},
                                        {QStringLiteral("hotCorners"), QJsonObject()}}));
    // Pretty-printed: one entry a line, indented.
    EXPECT_TRUE(text.contains(QLatin1String("\n    \"osVersion\": \"12.0.0\"")));
}

TEST_F(KCHotKeysReportTest, ReportsTheHotCornersByTheNumbersOfTheirActions)
{
    struct Case {
        KCCornerAction action;
        int value;
    };
    // Several actions share a value: ApplicationLauncher and Search both give 11, and Overview and
    // ActivityManager both give 2.
    const QList<Case> cases = {
        {KCCornerAction::Overview, 2},    {KCCornerAction::ApplicationWindows, 3}, {KCCornerAction::ShowDesktop, 4},
        {KCCornerAction::ApplicationLauncher, 11}, {KCCornerAction::Search, 11}, {KCCornerAction::ActivityManager, 2},
        {KCCornerAction::LockScreen, 13},
    };
    for (const Case &test : cases) {
        // Names the failing action by its enum number when a check inside the loop fails.
        SCOPED_TRACE(int(test.action));
        EXPECT_EQ(KCHotKeysReport::cornerValue(test.action), test.value);
    }

    source.shortcuts.hotCorners = {
        {KCScreenCorner::TopLeft, KCCornerAction::Overview},
        {KCScreenCorner::TopRight, KCCornerAction::LockScreen},
        {KCScreenCorner::BottomLeft, KCCornerAction::ShowDesktop},
        {KCScreenCorner::BottomRight, KCCornerAction::ApplicationWindows},
    };
    // Every corner entry carries an empty "modifiers" array next to its value.
    const auto corner = [](int value) { return QJsonObject{{QStringLiteral("value"), value}, {QStringLiteral("modifiers"), QJsonArray()}}; };
    EXPECT_EQ(report().value(QStringLiteral("hotCorners")), (QJsonObject{
                                                                {QStringLiteral("wvous-tl-corner"), corner(2)},
                                                                {QStringLiteral("wvous-tr-corner"), corner(13)},
                                                                {QStringLiteral("wvous-bl-corner"), corner(4)},
                                                                {QStringLiteral("wvous-br-corner"), corner(3)},
                                                            }));

    // Corners with no action are left out, so the second report holds only the bottom-right entry.
    source.shortcuts.hotCorners = {{KCScreenCorner::BottomRight, KCCornerAction::ShowDesktop}};
    EXPECT_EQ(report().value(QStringLiteral("hotCorners")), (QJsonObject{{QStringLiteral("wvous-br-corner"), corner(4)}}));
}

TEST_F(KCHotKeysReportTest, ReadsTheDesktopAfreshForEveryReport)
{
    // Built before the source holds anything, so the report must not take its shortcuts at
    // construction.
    const KCHotKeysReport hotKeys(source, layout, version);
    source.shortcuts.shortcuts = {{KCDesktopAction::WorkspaceLeft, {{super, Left}}}};
    EXPECT_TRUE(parse(hotKeys.getSystemInformation()).contains(QStringLiteral("79")));
    source.shortcuts.shortcuts = {{KCDesktopAction::WorkspaceRight, {{super, Right}}}};
    const QJsonObject second = parse(hotKeys.getSystemInformation());
    EXPECT_FALSE(second.contains(QStringLiteral("79")));
    EXPECT_TRUE(second.contains(QStringLiteral("81")));
    // Counts one read per getSystemInformation call and none by the constructor.
    EXPECT_EQ(source.reads, 2);
}

// GNOME's accelerators as the settings hold them, through to the report on a "us" keyboard.
TEST(KCHotKeysReportPathTest, GnomeAcceleratorsBecomeTheReportsArrays)
{
    auto settings = std::make_unique<KCFakeGSettings>();
    const QString windowManager = QStringLiteral("org.gnome.desktop.wm.keybindings");
    // Accelerators use GNOME's angle-bracket syntax; <Primary> below must come out the same as
    // control does in the fake-source tests.
    settings->set(QStringLiteral("org.gnome.shell.keybindings"), QStringLiteral("toggle-overview"), QStringList{QStringLiteral("<Super>s")});
    // A list holding one empty string sets no shortcut, so "33" is absent below; the empty list
    // for switch-input-source-backward likewise leaves out "60".
    settings->set(QStringLiteral("org.gnome.shell.keybindings"), QStringLiteral("toggle-application-view"), QStringList{QString()});
    settings->set(windowManager, QStringLiteral("switch-to-workspace-left"), QStringList{QStringLiteral("<Primary><Alt>Left")});
    settings->set(windowManager, QStringLiteral("switch-to-workspace-right"), QStringList{QStringLiteral("<Shift><Super>Page_Down")});
    settings->set(windowManager, QStringLiteral("switch-input-source-backward"), QStringList{});
    // The first accelerator names no real key and is passed over for <Super>space.
    settings->set(windowManager, QStringLiteral("switch-input-source"),
                  QStringList{QStringLiteral("<Super>No_Such_Key"), QStringLiteral("<Super>space")});
    // Turns on the top-left corner, which the expected report gives value 2, the Overview value.
    settings->set(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-hot-corners"), true);
    const KCGnomeShortcutSource source(std::move(settings));
    const KCXkbKeyboardLayout layout(usKeyboard());

    // Search has no setting of its own here, yet it is expected with the overview's Super+s. The
    // keycodes in "originalKeys" are those xkbcommon gives the us keyboard, in the order 32, 79,
    // 81, 64, 61.
    const QJsonObject expected{
        {QStringLiteral("32"), numbers({65515, s})},
        {QStringLiteral("79"), numbers({65507, 65513, Left})},
        {QStringLiteral("81"), numbers({65505, 65515, Page_Down})},
        {QStringLiteral("64"), numbers({65515, s})},
        {QStringLiteral("61"), numbers({65515, 32})},
        {QStringLiteral("originalKeys"), numbers({39, 113, 117, 39, 65})},
        {QStringLiteral("osVersion"), version},
        {QStringLiteral("hotCorners"),
         QJsonObject{{QStringLiteral("wvous-tl-corner"), QJsonObject{{QStringLiteral("value"), 2}, {QStringLiteral("modifiers"), QJsonArray()}}}}},
    };
    EXPECT_EQ(parse(KCHotKeysReport(source, layout, version).getSystemInformation()), expected);
}

// KDE's files through to the report, and a new report when the user changes a shortcut.
TEST(KCHotKeysReportPathTest, AChangedKdeShortcutGivesANewReport)
{
    QTemporaryDir folder;
    const QString shortcutsFile = QDir(folder.path()).filePath(QStringLiteral("kglobalshortcutsrc"));
    // Writes through QSaveFile, which replaces the file in one rename on commit, so the file never
    // appears half-written.
    const auto write = [&](const QByteArray &text) {
        QSaveFile file(shortcutsFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        ASSERT_TRUE(file.commit());
    };
    // A kwin entry holds comma-separated fields; the report follows the first one, since changing
    // only that field below changes the report.
    write("[kwin]\nSwitch One Desktop to the Left=Meta+Ctrl+Left,Meta+Ctrl+Left,Switch One Desktop to the Left\n");
    KCHotKeysPreferences preferences(std::make_unique<KCKdeShortcutSource>(folder.path()),
                                     std::make_unique<KCXkbKeyboardLayout>(usKeyboard()),
                                     KCKdeShortcutSource::files(folder.path()), version);
    // Created before the second write so that the change signal cannot be missed.
    QSignalSpy changes(&preferences, &KCHotKeysPreferences::preferencesChanged);
    EXPECT_EQ(parse(preferences.getSystemInformation()).value(QStringLiteral("79")), numbers({65507, 65515, Left}));

    // The escaped \t separates two active shortcuts; only the first, Meta+Alt+Left, is reported.
    write("[kwin]\nSwitch One Desktop to the Left=Meta+Alt+Left\\tMeta+Ctrl+Left,Meta+Ctrl+Left,Switch One Desktop to the Left\n");
    // Lets the event loop run for up to ten seconds so the file watch can fire.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !changes.isEmpty(); }, 10000));
    const QJsonObject read = parse(preferences.getSystemInformation());
    EXPECT_EQ(read.value(QStringLiteral("79")), numbers({65513, 65515, Left}));
    // Two shortcuts for the action still give one keycode.
    EXPECT_EQ(read.value(QStringLiteral("originalKeys")), numbers({113}));
}
