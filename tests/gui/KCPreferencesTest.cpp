// Preferences on the offscreen platform, with no daemon to reach: the tabs keep what the daemon
// client last knew, the window closes at once, the tray and taskbar operations are the shell's,
// and every address the Advanced tab refuses is refused with its alert.

#include "AdvancedPreferencesViewController.h"
#include "GeneralPreferencesViewController.h"
#include "KCAppLog.h"
#include "KCDaemonVocabulary.h"
#include "KCGuideTestClients.h"
#include "KCGuideWindows.h"
#include "KCWidgetAlertPresenter.h"
#include "PreferencesViewController.h"
#include "PreferencesWindowController.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Each test gets fresh clients whose daemon client already holds a status, and a log in a
// temporary directory that tests read back.
class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(logs.isValid());
        KCAppLog::setUp({logs.path(), false});
        // Clearing the recorded alerts here means assertions about shown alerts see only this
        // test's alerts.
        KCWidgetAlertPresenter::clearShown();
        // What the daemon client knew from an earlier answer: secure shell, awake, manual mode.
        clients.helper->helperToolStatusChanged(
            {{KCDaemonStatusSettings, QVariantMap{{KCDaemonSettingsUseSSH, true},
                                                  {KCDaemonSettingsPreventSleep, true},
                                                  {KCDaemonSettingsManualMode, qint64(1)},
                                                  {KCDaemonSettingsCustomAddress, QStringLiteral("203.0.113.9")},
                                                  {KCDaemonSettingsCustomPort, qint64(40100)}}}});
    }
    void TearDown() override { KCAppLog::tearDown(); }

    QTemporaryDir logs;
    // Built with the header's default service URL.
    KCGuideTestClients clients;
};

} // namespace

TEST_F(PreferencesTest, WithoutTheDaemonTheTabsKeepWhatWasKnownAndTheWindowClosesAtOnce)
{
    QPointer<QWidget> window = KCGuideWindows::makePreferencesWindow(clients.environment());
    auto *preferences = qobject_cast<PreferencesWindowController *>(window.data());
    ASSERT_TRUE(preferences);
    GeneralPreferencesViewController *general = preferences->contentViewController()->general();
    AdvancedPreferencesViewController *advanced = preferences->contentViewController()->advanced();
    QSignalSpy generalLoaded(general, &GeneralPreferencesViewController::settingsLoaded);
    QSignalSpy advancedLoaded(advanced, &AdvancedPreferencesViewController::settingsLoaded);
    window->show();
    // Showing the window asks the shell once to show the taskbar entry.
    EXPECT_EQ(clients.dockIconHidden, QList<bool>{false}) << "an open window shows in the taskbar";
    EXPECT_EQ(window->windowTitle(), qtTrId("PREFS_TAB_GENERAL"));

    // Each tab emits settingsLoaded(false) when the daemon cannot be reached; the Advanced tab may
    // already have reported by the time General has.
    ASSERT_TRUE(generalLoaded.wait(15000));
    ASSERT_TRUE(advancedLoaded.count() == 1 || advancedLoaded.wait(15000));
    EXPECT_FALSE(generalLoaded.first().at(0).toBool());
    EXPECT_FALSE(advancedLoaded.first().at(0).toBool());
    // Each of the two tabs that failed to load logs one line, which makes the count 2.
    EXPECT_EQ(KCAppLog::contentWithMaxSize(-1).count(QStringLiteral("ERROR: Couldn't update settings in the preferences window!")), 2);
    // These checkboxes still show the values from the status pushed in SetUp.
    EXPECT_TRUE(general->useSecureConnection());
    EXPECT_TRUE(general->preventComputerFromSleeping());
    // The mode stays notLoaded even though SetUp's status named manual mode, while the address and
    // port fields below keep SetUp's values.
    EXPECT_EQ(advanced->portMappingMode(), AdvancedPreferencesViewController::notLoaded);
    EXPECT_FALSE(advanced->automaticRadioButton()->isEnabled()) << "no mode known: none can be chosen";
    EXPECT_EQ(advanced->customAddressField()->text(), QStringLiteral("203.0.113.9"));
    EXPECT_EQ(advanced->customPortField()->text(), QStringLiteral("40100"));

    // Index 1 is the Advanced tab, and the window title follows the current tab.
    preferences->contentViewController()->setCurrentIndex(1);
    EXPECT_EQ(window->windowTitle(), qtTrId("PREFS_TAB_ADVANCED"));
    QElapsedTimer closing;
    closing.start();
    EXPECT_TRUE(window->close());
    // The QPointer turns null once the window is deleted after close(); the window must be gone
    // within 2 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window; }, 2000)) << "the window goes when closed";
    EXPECT_LT(closing.elapsed(), 2000);
    EXPECT_TRUE(KCWidgetAlertPresenter::shown().isEmpty());
}

TEST_F(PreferencesTest, TheTrayAndTaskbarChoicesAreStoredAndGoToTheShell)
{
    // Registered defaults set the checkboxes' starting state: tray not hidden, taskbar hidden.
    clients.standardDefaults.registerDefaults({{QStringLiteral("hideAppInMenuBar"), false}, {QStringLiteral("hideInDock"), true}});
    PreferencesWindowController window(clients.environment());
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    GeneralPreferencesViewController *general = window.contentViewController()->general();
    auto *tray = general->findChild<QCheckBox *>(QStringLiteral("hideInTrayBox"));
    auto *taskbar = general->findChild<QCheckBox *>(QStringLiteral("hideInTaskbarBox"));
    ASSERT_TRUE(tray && taskbar);
    EXPECT_FALSE(tray->isChecked());
    EXPECT_TRUE(taskbar->isChecked());
    // Showing the window already appended false, so this list is cleared before the clicks are
    // checked.
    clients.dockIconHidden.clear();

    // Checking "hide in tray" asks the shell to hide the item (false) and stores true; the second
    // click appends true.
    tray->click();
    EXPECT_EQ(clients.statusBarItemShown, QList<bool>{false});
    EXPECT_TRUE(clients.standardDefaults.objectForKey(QStringLiteral("hideAppInMenuBar")).toBool());
    tray->click();
    EXPECT_EQ(clients.statusBarItemShown, (QList<bool>{false, true}));
    // Unchecking "hide in taskbar" asks the shell to show the entry (false) and stores hideInDock
    // as false.
    taskbar->click();
    EXPECT_EQ(clients.dockIconHidden, QList<bool>{false});
    EXPECT_FALSE(clients.standardDefaults.objectForKey(QStringLiteral("hideInDock")).toBool());
    general->findChild<QPushButton *>(QStringLiteral("showMenuButton"))->click();
    EXPECT_EQ(clients.menusShown, 1);
    general->findChild<QPushButton *>(QStringLiteral("remoteLoginButton"))->click();
    EXPECT_EQ(clients.sharingSettingsOpened, 1);
    window.close();
}

TEST_F(PreferencesTest, EveryRefusedAddressIsRefusedWithItsAlertAndAnyPasteIsTaken)
{
    PreferencesWindowController window(clients.environment());
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    AdvancedPreferencesViewController *advanced = window.contentViewController()->advanced();
    window.contentViewController()->setCurrentIndex(1);
    // The custom address and port take part in applying only in manual mode.
    advanced->setPortMappingMode(AdvancedPreferencesViewController::manualMode);
    QLineEdit *address = advanced->customAddressField();
    QLineEdit *port = advanced->customPortField();

    const struct {
        QString typed;
        const char *info; // nullptr: accepted
        QString after;    // the field once applied
    } cases[] = {
        {QStringLiteral("192.168.1.20"), "STR_INCORRECT_PRIVATE_CUST_ADDR_INFO", QStringLiteral("192.168.1.20")},
        {QStringLiteral("203.0.113.5:5900"), "STR_INCORRECT_CUST_ADDR_INFO", QStringLiteral("203.0.113.5:5900")},
        {QStringLiteral("fe80::1%eth0"), "STR_INCORRECT_CUST_ADDR_INFO", QStringLiteral("fe80::1%eth0")},
        {QStringLiteral("bad\u0007address\u0000"), "STR_INCORRECT_CUST_ADDR_INFO", {}},
        {QString(70000, QLatin1Char('7')), "STR_INCORRECT_CUST_ADDR_INFO", {}},
        {QStringLiteral("https://203.0.113.5:8443/path"), nullptr, QStringLiteral("203.0.113.5")},
        {QStringLiteral("2001:db8::1"), nullptr, QStringLiteral("2001:db8::1")},
    };
    for (const auto &c : cases) {
        // left(40) keeps the trace readable for the 70000-character case.
        SCOPED_TRACE(c.typed.left(40).toStdString());
        KCWidgetAlertPresenter::clearShown();
        // Pasted, as a user would bring it from elsewhere.
        address->clear();
        QGuiApplication::clipboard()->setText(c.typed);
        address->setFocus();
        address->paste();
        // Cases with a non-null after must leave the field non-empty after pasting; the others may
        // be emptied by the field itself.
        if (!c.after.isNull()) {
            ASSERT_FALSE(address->text().isEmpty());
        }
        if (c.info)
            KCWidgetAlertPresenter::answerNextWith({0, 0});
        // applySettings() must return true exactly for the accepted cases.
        EXPECT_EQ(advanced->applySettings(), c.info == nullptr);
        // The next step runs only once no message box is left in the window.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.findChildren<QMessageBox *>().isEmpty(); }, 5000));
        if (c.info) {
            // Closing asks again, and is refused again.
            EXPECT_FALSE(window.windowShouldClose()) << "the window stays open";
            ASSERT_TRUE(QTest::qWaitFor([&] { return window.findChildren<QMessageBox *>().isEmpty(); }, 5000));
            // Two alerts in total: one from applying and one from the close attempt, and both have
            // the same title and text.
            ASSERT_EQ(KCWidgetAlertPresenter::shown().size(), 2);
            for (const KCAlertPresenter::Alert &alert : KCWidgetAlertPresenter::shown()) {
                EXPECT_EQ(alert.title, qtTrId("STR_INCORRECT_CUST_ADDR_MSG"));
                EXPECT_EQ(alert.text, qtTrId(c.info));
            }
        } else {
            EXPECT_TRUE(KCWidgetAlertPresenter::shown().isEmpty());
            EXPECT_EQ(address->text(), c.after);
        }
    }

    // The window must be active for the focus changes below to move between fields.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The port field takes numbers from 1 to 65535 and nothing else, however it comes.
    for (const QString &pasted : {QStringLiteral("70000"), QStringLiteral("59\n00"), QStringLiteral("-1"), QStringLiteral("5900.5"),
                                  QString(100000, QLatin1Char('9')), QStringLiteral("port")}) {
        port->clear();
        QGuiApplication::clipboard()->setText(pasted);
        port->setFocus();
        port->paste();
        // Out-of-range numbers, a line break, a sign, a fraction, 100000 digits and letters each
        // leave the field empty.
        EXPECT_TRUE(port->text().isEmpty()) << pasted.left(20).toStdString() << " gave " << port->text().left(20).toStdString();
    }
    // 65535 is the top of the range and is kept.
    QGuiApplication::clipboard()->setText(QStringLiteral("65535"));
    port->paste();
    EXPECT_EQ(advanced->customPortNumber(), 65535u);
    // A 0 is no port: dropped when editing ends.
    port->setText(QStringLiteral("0"));
    port->setFocus();
    // Moving focus to the address field ends the edit in the port field, and that is what drops
    // the 0.
    address->setFocus();
    EXPECT_TRUE(port->text().isEmpty());
    EXPECT_EQ(advanced->customPortNumber(), 0u);
    window.close();
}
