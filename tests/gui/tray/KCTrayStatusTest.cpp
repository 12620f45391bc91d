// The tray as a panel sees it, for each status the daemon can leave it in: the icon's name, the
// entries of the menu and their texts, the status light and the help entry, read over D-Bus
// (StatusNotifierItem and DBusMenu) from the fake panel; and what the help entry opens.

#include "KCAboutDialog.h"
#include "KCStatusMenu.h"
#include "KCTrayFixture.h"
#include "KCTrayPanel.h"
#include "KCTrayScreenshots.h"
#include "PortMappingStatus.h"
#include "StatusMenuItemView.h"

#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QTest>

namespace {

// One row of the parameterized table. The first four fields after name set the tray up, and the
// rest are what the panel must then show. name becomes the test's suffix once its dashes are
// turned into underscores, so "double-nat" runs as
// Statuses/KCTrayStatusTest.ThePanelShowsTheStatusItsLightAndItsHelp/double_nat.
struct StatusCase {
    const char *name;
    bool signedIn;
    bool screenSharing;
    // The field is qint64 rather than the enum, so a row can also hold a number that names no
    // status, as unknown-25 does. That row must look exactly like working.
    qint64 status;
    // Passed as showStatus's second argument. The table uses only 1 and 2. The two
    // no-public-address rows differ in nothing else: mode 1 gives kc-menubar-disabled and mode 2
    // gives kc-menubar-error.
    qint64 mode;
    const char *icon;
    const char *text;
    const char *light;
    const char *help;      // the help entry's label, or nullptr
    const char *helpTopic; // what it opens: a help page's topic, or nullptr
    // Adds a "Reachable at" line. The address itself is not in the table; the test reads it from
    // the client at run time.
    bool showsAddress;
};

// Both signed-out rows use PortMappingStatusNotSignedIn and differ only in screenSharing. With
// sharing running the row expects "Not signed in" and no help entry. With sharing stopped it
// expects "Screen sharing is off" and a "Fix…" entry whose helpTopic is nullptr, so the test
// clicks it but waits for no URL.
const StatusCase StatusCases[] = {
    {"signed-out", false, true, PortMappingStatusNotSignedIn, 2, "kc-menubar-disabled", "Not signed in", "kc-status-none", nullptr, nullptr, false},
    {"screen-sharing-off", false, false, PortMappingStatusNotSignedIn, 2, "kc-menubar-disabled", "Screen sharing is off", "kc-status-unavailable", "Fix…", nullptr, false},
    {"working", true, true, PortMappingStatusWorking, 2, "kc-menubar-working-1", "Connecting…", "kc-status-partially-available", nullptr, nullptr, false},
    {"success", true, true, PortMappingStatusSuccess, 2, "kc-menubar", "This computer can be reached", "kc-status-available", nullptr, nullptr, true},
    {"failed", true, true, PortMappingStatusFailed, 2, "kc-menubar-error", "The router did not forward a port", "kc-status-unavailable", "More Info…", "port-mapping-issues", false},
    {"double-nat", true, true, PortMappingStatusDoubleNAT, 2, "kc-menubar-error", "This computer is behind two routers (double NAT)", "kc-status-unavailable", "More Info…", "double-nat", false},
    {"manual", true, true, PortMappingStatusManualConfiguration, 1, "kc-menubar", "Using your manual settings", "kc-status-available", nullptr, nullptr, true},
    {"no-public-address-manual", true, true, PortMappingStatusNoPublicIPAddress, 1, "kc-menubar-disabled", "The router reports no public address", "kc-status-unavailable", "More Info…", "ip-address-issues", false},
    {"no-public-address-automatic", true, true, PortMappingStatusNoPublicIPAddress, 2, "kc-menubar-error", "The router reports no public address", "kc-status-unavailable", "More Info…", "ip-address-issues", false},
    {"shared-address", true, true, PortMappingStatusSharedIPAddress, 2, "kc-menubar-error", "Your provider shares your public address", "kc-status-unavailable", "More Info…", "shared-address", false},
    {"no-router", true, true, PortMappingStatusNoRouter, 2, "kc-menubar-error", "No router found", "kc-status-unavailable", "More Info…", "port-mapping-issues", false},
    {"service-not-running", true, true, PortMappingStatusServiceNotRunning, 2, "kc-menubar-error", "The port-mapping service is not running", "kc-status-unavailable", "More Info…", "port-mapping-issues", false},
    {"unknown-25", true, true, 25, 2, "kc-menubar-working-1", "Connecting…", "kc-status-partially-available", nullptr, nullptr, false},
};

// Serves both the table-driven TEST_P and the plain TEST_F tests further down; only the TEST_P
// calls GetParam.
class KCTrayStatusTest : public KCTrayFixture, public ::testing::WithParamInterface<StatusCase> {
protected:
    // The application's windows are there (as main() installs them), so their entries show; the
    // table never opens one.
    void SetUp() override
    {
        // The base SetUp runs first. The window factories are then set here, before any test calls
        // launch().
        KCTrayFixture::SetUp();
        windows.signInWindow = [] { return static_cast<QWidget *>(nullptr); };
        windows.welcomeGuide = [] { return static_cast<FKWelcomeGuideWindowController *>(nullptr); };
        windows.preferencesWindow = [] { return static_cast<QWidget *>(nullptr); };
    }
};

// The labels the panel shows, in order, for a status.
QStringList expectedLabels(const StatusCase &c, const QString &address)
{
    // Built in the menu's top-to-bottom order, because the test compares visibleLabels with
    // EXPECT_EQ, which checks order as well. The status text always comes first, then its help
    // entry, then the address line.
    QStringList labels{QString::fromUtf8(c.text)};
    if (c.help)
        labels << QString::fromUtf8(c.help);
    if (c.showsAddress)
        labels << QStringLiteral("Reachable at %1").arg(address);
    // Signed in, the Account submenu repeats the status text and help under paths of the form
    // "parent › child". For the failed row this gives "Account › The router did not forward a
    // port" and then "Account › More Info…", before Manage Account and Sign Out.
    if (c.signedIn) {
        labels << QStringLiteral("Signed in as alice@example.com") << QStringLiteral("Account")
               << QStringLiteral("Account › %1").arg(QString::fromUtf8(c.text));
        if (c.help)
            labels << QStringLiteral("Account › %1").arg(QString::fromUtf8(c.help));
        labels << QStringLiteral("Account › Manage Account…") << QStringLiteral("Account › Sign Out");
    } else {
        // Signed out, these two entries take the place of the whole account block.
        labels << QStringLiteral("Sign In…") << QStringLiteral("Create a Kovra Account…");
    }
    // The same tail closes every row, in this order.
    labels << QStringLiteral("Welcome Guide…") << QStringLiteral("Preferences…") << QStringLiteral("User Guide") << QStringLiteral("Privacy Policy") << QStringLiteral("Send Support Request…")
           << QStringLiteral("Save Support Report As…") << QStringLiteral("About Kovra Connect") << QStringLiteral("Quit Kovra Connect");
    return labels;
}

} // namespace

TEST_P(KCTrayStatusTest, ThePanelShowsTheStatusItsLightAndItsHelp)
{
    const StatusCase &c = GetParam();
    // The account is stored before launch(), so the tray starts signed in. The signed-out rows
    // launch with no account at all.
    if (c.signedIn)
        storeAccount();
    // Set before launch(), like the account, so the tray's first question about screen sharing
    // already gets the row's answer.
    screenSharingRunning = c.screenSharing;
    launch();
    showStatus(c.status, c.mode);
    // Signed out, the status entries show whether screen sharing runs, which is asked without
    // blocking: the answer comes with a later refresh.
    if (!c.signedIn) {
        // The view's value is 0 when sharing runs and 1 when it is off. Waiting up to five seconds
        // for it means the panel is read only after the answer has arrived, not while the earlier
        // text is still shown.
        ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->menu()->statusMenuItemView()->status() == (c.screenSharing ? 0 : 1); }, 5000));
    }

    // Read through the fake panel over D-Bus, so the checks see the StatusNotifierItem properties
    // a real panel would get, not the delegate's own state.
    const auto item = panelItem();
    ASSERT_TRUE(item) << "the panel could not read the tray item";
    EXPECT_EQ(item->iconName, QString::fromUtf8(c.icon));
    // Every row expects "Active", the error rows included.
    EXPECT_EQ(item->status, QStringLiteral("Active"));
    // The title is the status text after a fixed prefix, e.g. "…: This computer can be reached"
    // for the success row.
    EXPECT_EQ(item->toolTipTitle, QStringLiteral("Kovra Connect: %1").arg(QString::fromUtf8(c.text)));

    const auto menu = panelMenu();
    ASSERT_TRUE(menu) << "the panel could not read the menu";
    // Only the first line of formattedExternalInfo is used. Because it is read at run time, the
    // expected "Reachable at" label follows whatever the client reports.
    const QString address = client->formattedExternalInfo().section(QLatin1Char('\n'), 0, 0);
    EXPECT_EQ(menu->visibleLabels(), expectedLabels(c, address));
    const auto *statusEntry = menu->find(QString::fromUtf8(c.text));
    ASSERT_TRUE(statusEntry);
    // The light travels as an icon name, not as pixels, so comparing names is enough.
    EXPECT_EQ(statusEntry->iconName, QString::fromUtf8(c.light)) << "the status light is sent by its name";
    EXPECT_TRUE(statusEntry->enabled) << "the status line is not greyed out";
    // find returns null on the signed-out rows, and the check is then skipped.
    if (const auto *signedInAs = menu->find(QStringLiteral("Signed in as alice@example.com"))) {
        EXPECT_FALSE(signedInAs->enabled);
    }

    // One screenshot per row, e.g. tray-menu-double-nat. Its result is not checked here.
    KCTrayScreenshots::saveMenu(delegate->statusBarMenu(), delegate->currentIconName(), QStringLiteral("tray-menu-%1").arg(QString::fromLatin1(c.name)));

    if (c.help) {
        // The count is taken before the click, so the wait below notices a new URL even if earlier
        // steps had already opened some.
        const qsizetype openedBefore = opened.size();
        // The entry is activated through the panel, over DBusMenu, as a click on the desktop would
        // do it.
        ASSERT_TRUE(clickInPanel(QString::fromUtf8(c.help)));
        // A help entry without a topic, such as Fix…, is only clicked; what it opens is not
        // checked.
        if (c.helpTopic) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() > openedBefore; }, 5000));
            // For the failed row this expects the URL ending in /help/port-mapping-issues.
            EXPECT_EQ(opened.last(), QUrl(QStringLiteral("https://www.kovra.test/help/%1").arg(QString::fromLatin1(c.helpTopic))));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Statuses, KCTrayStatusTest, ::testing::ValuesIn(StatusCases),
                         [](const ::testing::TestParamInfo<StatusCase> &param) {
                             // Dashes are replaced because gtest accepts only letters, digits and
                             // underscores in parameter names.
                             QString name = QString::fromLatin1(param.param.name);
                             return name.replace(QLatin1Char('-'), QLatin1Char('_')).toStdString();
                         });

// Every icon the tray and its menu name is found by that name (the panel gets the name), and a
// sheet of them on a dark and a light panel, at the panel's size and larger, is saved to look at.
TEST(KCTrayIcons, EveryIconResolvesByItsNameAndShowsOnDarkAndLightPanels)
{
    // Twelve names: every icon the table expects, the working frames 2 to 4 that no row shows, and
    // the application's own icon.
    const QStringList names{QStringLiteral("kc-menubar"), QStringLiteral("kc-menubar-disabled"), QStringLiteral("kc-menubar-error"),
                            QStringLiteral("kc-menubar-working-1"), QStringLiteral("kc-menubar-working-2"),
                            QStringLiteral("kc-menubar-working-3"), QStringLiteral("kc-menubar-working-4"),
                            QStringLiteral("kc-status-available"), QStringLiteral("kc-status-partially-available"),
                            QStringLiteral("kc-status-unavailable"), QStringLiteral("kc-status-none"),
                            QStringLiteral("com.fendrel.Kovra-Connect")};
    const int cell = 80;
    // One 80-pixel column per name and two rows: 12 × 80 = 960 pixels wide by 160 high.
    QImage sheet(cell * int(names.size()), cell * 2, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&sheet);
    // Row 0 is filled dark (0x24) and row 1 light (0xfa). The backgrounds are filled before any
    // icon is painted over them.
    for (int row = 0; row < 2; ++row)
        painter.fillRect(0, row * cell, sheet.width(), cell, row == 0 ? QColor(0x24, 0x24, 0x24) : QColor(0xfa, 0xfa, 0xfa));
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QIcon icon = QIcon::fromTheme(names[i]);
        // isNull catches a name the theme cannot resolve. The name() check makes sure the icon
        // keeps its theme name, which is what the panel is sent.
        EXPECT_FALSE(icon.isNull()) << names[i].toStdString();
        EXPECT_EQ(icon.name(), names[i]) << "a name the panel can look up";
        for (int row = 0; row < 2; ++row) {
            // Each icon is drawn twice per row: 22 pixels at offset 4 and 64 pixels at offset 14.
            // Both fit in the 80-pixel cell, since 14 + 64 = 78.
            icon.paint(&painter, QRect(int(i) * cell + 4, row * cell + 4, 22, 22));
            icon.paint(&painter, QRect(int(i) * cell + 14, row * cell + 14, 64, 64));
        }
    }
    // The painter is ended before the image is handed on for saving.
    painter.end();
    // saveImage returns the saved file's path, which is empty on failure.
    EXPECT_FALSE(KCTrayScreenshots::saveImage(sheet, QStringLiteral("tray-icons")).isEmpty());
}

// A panel that restarts while the tray runs (a crash, an update of the desktop) gets the item
// again, with the status of now.
TEST_F(KCTrayStatusTest, APanelThatRestartsGetsTheItemAndTheStatusAgain)
{
    storeAccount();
    launch();
    showStatus(PortMappingStatusSuccess);
    QString error;
    ASSERT_TRUE(KCTrayPanel::restart(&error)) << error.toStdString();
    // Waits up to ten seconds for the tray to register with the restarted watcher.
    ASSERT_TRUE(QTest::qWaitFor([] { return !KCTrayPanel::panel().registeredItems().isEmpty(); }, 10000));
    // panelItem and panelMenu read through itemService, so it must name the newest registration
    // rather than the one made to the panel that went away.
    itemService = KCTrayPanel::panel().registeredItems().last();
    const auto item = panelItem();
    ASSERT_TRUE(item);
    // The status set before the restart is still shown: success gives kc-menubar.
    EXPECT_EQ(item->iconName, QStringLiteral("kc-menubar"));
    const auto menu = panelMenu();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->visibleLabels().contains(QStringLiteral("This computer can be reached")));
}

// The menu and the About window with a dark palette, to look at: the status lights and texts
// must read on both.
TEST_F(KCTrayStatusTest, TheMenuAndWindowsReadWithADarkPalette)
{
    // The palette is application-wide, so the current one is kept here and put back at the end for
    // the tests that run after this one.
    const QPalette light = QApplication::palette();
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    dark.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xe8));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::Text, QColor(0xe8, 0xe8, 0xe8));
    dark.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
    dark.setColor(QPalette::ButtonText, QColor(0xe8, 0xe8, 0xe8));
    dark.setColor(QPalette::Highlight, QColor(0x35, 0x84, 0xe4));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    // Disabled roles are set on their own, for entries that are greyed out, such as the signed-in
    // line.
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    dark.setColor(QPalette::Light, QColor(0x2b, 0x2b, 0x2b));
    dark.setColor(QPalette::Link, QColor(0x78, 0xb4, 0xff));
    // Set before launch(), so the menu and windows are built with it.
    QApplication::setPalette(dark);
    storeAccount();
    launch();
    // The failed status gives the menu an error icon, a red light and a help entry to check for
    // contrast.
    showStatus(PortMappingStatusFailed);
    EXPECT_FALSE(KCTrayScreenshots::saveMenu(delegate->statusBarMenu(), delegate->currentIconName(), QStringLiteral("tray-menu-failed-dark")).isEmpty());
    delegate->showAboutPanel();
    // The screenshot waits until the window is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(delegate->aboutPanel()));
    EXPECT_FALSE(KCTrayScreenshots::saveWindow(delegate->aboutPanel(), QStringLiteral("about-dark")).isEmpty());
    delegate->aboutPanel()->close();
    // Restores the palette kept at the start.
    QApplication::setPalette(light);
}
