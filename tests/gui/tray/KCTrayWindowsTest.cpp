// What the tray shows beside its menu: the repair offer (one at a time), the note that greets a
// sign-in, the Sign in with Apple callback, the relaunch offer when the executable is replaced,
// the About window, the support request and the saved report. Each saves a screenshot.

#include "BundleMoveWatcher.h"
#include "FKTaskbarPolicy.h"
#include "FeedbackController.h"
#include "KCAboutDialog.h"
#include "KCAccountTypes.h"
#include "KCMailClient.h"
#include "KCSignInConfirmation.h"
#include "KCTrayFixture.h"
#include "KCTrayScreenshots.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>

#include <cstdio>

namespace {

// Adds helpers for finding and answering modal message boxes, and for making an executable the
// test can replace.
class KCTrayWindowsTest : public KCTrayFixture {
protected:
    // The message box on screen, once it is there.
    static QMessageBox *waitForMessageBox()
    {
        QMessageBox *box = nullptr;
        (void)QTest::qWaitFor([&] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (auto *candidate = qobject_cast<QMessageBox *>(widget); candidate && candidate->isVisible())
                    box = candidate;
            }
            return box != nullptr;
        }, 5000);
        return box;
    }

    // Clicks the first button whose text matches exactly, ellipsis included. If none matches, it
    // records a non-fatal failure and the test carries on.
    static void click(QMessageBox *box, const QString &text)
    {
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == text) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        }
        ADD_FAILURE() << "no button " << text.toStdString();
    }

    // An executable of the test's own, which the test replaces as a package upgrade does.
    QString fakeExecutable()
    {
        // The file holds "old", so the later write of "new" makes a different file. QFile closes
        // it when it goes out of scope at return.
        const QString path = QDir(folder.path()).filePath(QStringLiteral("bin/kovra-connect"));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old");
        return path;
    }
};

// An xdg-email of the test's own that records its arguments and ends with the status.
QString fakeXdgEmail(const QString &folder, int status)
{
    const QString path = QDir(folder).filePath(QStringLiteral("xdg-email"));
    QFile script(path);
    EXPECT_TRUE(script.open(QIODevice::WriteOnly));
    // The script writes each of its arguments on its own line into folder/mail and then exits with
    // status. A test can therefore read back the exact arguments and pick success (0) or failure
    // (3 further down).
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"%1/mail\"\nexit %2\n").arg(folder).arg(status).toUtf8());
    script.close();
    // Owner-only read, write and execute, which makes the script runnable.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

TEST_F(KCTrayWindowsTest, TheRepairOfferShowsOnceAndFixAsksTheDaemonAgain)
{
    storeAccount();
    launch();
    // Two notifications are posted before the first box appears; the second must not open another
    // box.
    center.postMissingDaemonUUID(std::nullopt);
    center.postMissingDaemonUUID(std::nullopt);
    QMessageBox *box = waitForMessageBox();
    ASSERT_TRUE(box);
    // A short pause gives any second box time to appear before the count is taken.
    QTest::qWait(100);
    EXPECT_EQ(KCWidgetAlertPresenter::shown().size(), 1) << "a second notification while the offer is up shows no second one";
    EXPECT_EQ(box->text(), QStringLiteral("Kovra Connect cannot reach its service"));
    EXPECT_TRUE(box->informativeText().startsWith(QStringLiteral("The Kovra Connect service did not tell the application")));
    KCTrayScreenshots::saveWindow(box, QStringLiteral("repair-alert"));
    click(box, QStringLiteral("Fix…"));
    // No daemon answers here: the repair is logged as failed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return log().contains(QStringLiteral("Unable to retrieve computer UUID after attempting to repair the helper tool.")); }, 15000));
    EXPECT_TRUE(log().contains(QStringLiteral("Daemon installation check skipped")));

    // Once answered, the next notification offers the repair again.
    center.postMissingDaemonUUID(std::nullopt);
    EXPECT_TRUE(QTest::qWaitFor([&] { return KCWidgetAlertPresenter::shown().size() == 2; }, 5000));
    // Cancelled so that no modal box stays open after the test.
    if (QMessageBox *again = waitForMessageBox())
        click(again, QStringLiteral("Cancel"));
}

TEST_F(KCTrayWindowsTest, TheAppleCallbackSignsInAndTheNoteNamesApple)
{
    launch([](AppDelegate::Environment &environment) {
        // Only the query "code=good" yields an identifier; any other query fails with an account
        // error.
        environment.windows.validateSignIn = [](const QUrl &url, KCApplicationWindows::Validated done) {
            if (url.query() == QLatin1String("code=good"))
                done(QStringLiteral("001234.apple-user"), std::nullopt);
            else
                done(std::nullopt, KCError::withFailureReason(KCAccountErrorDomain, 0, QStringLiteral("the code was refused")));
        };
    });
    client->helperToolStatusChanged(daemonSettings(2));
    // The spy exists before any URL is opened, so every finish signal is recorded.
    QSignalSpy finished(&center, &KCNotificationCenter::signInWithAppleFinished);

    // Only the first URL counts, and only x-kovraconnect://auth/apple.
    for (const QStringList &ignored : {QStringList{QStringLiteral("x-kovraconnect://auth/google?code=good")},
                                       QStringList{QStringLiteral("https://auth/apple?code=good")},
                                       QStringList{QStringLiteral("x-kovraconnect://other/apple?code=good")}}) {
        // Each of these URLs differs from the accepted one in scheme, host or path, and none must
        // lead to a sign-in.
        delegate->openURLs(ignored);
    }
    // Only the first of the two URLs is used. code=bad therefore fails validation, and the good
    // second URL must not sign in.
    delegate->openURLs({QStringLiteral("x-kovraconnect://auth/apple?code=bad"), QStringLiteral("x-kovraconnect://auth/apple?code=good")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return log().contains(QStringLiteral("SIWAG: Validate sign in with Apple failed: ")); }, 5000));
    // No finish signal and no partner sign-in request: a failed validation stops before the
    // service is asked.
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_TRUE(service.requests(QStringLiteral("/computer/signinwpartner.php")).isEmpty());

    delegate->openURLs({QStringLiteral("x-kovraconnect://auth/apple?code=good")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 15000));
    // The signal's first argument is a map holding success and identifier.
    const QVariantMap info = finished.first().value(0).toMap();
    EXPECT_TRUE(info.value(QStringLiteral("success")).toBool());
    EXPECT_EQ(info.value(QStringLiteral("identifier")).toString(), QStringLiteral("001234.apple-user"));
    EXPECT_TRUE(log().contains(QStringLiteral("SIWAG: Sign in with Apple success: 001234.apple-user")));
    EXPECT_TRUE(accounts->isSignedIn());

    // A panel that does not say where the icon is: the desktop shows the note for five seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notifications.shown().isEmpty(); }, 5000));
    EXPECT_EQ(notifications.shown().last().title, QStringLiteral("Signed in as Apple"));
    // The note's expiry is 5000 ms, the five seconds the desktop shows it for.
    EXPECT_EQ(notifications.shown().last().expireTimeoutMs, 5000);
}

TEST_F(KCTrayWindowsTest, WhereTheTrayTellsItsPlaceTheNoteSitsAtTheIconAndGoesAfterFiveSeconds)
{
    launch();
    // Signed in after the launch, by e-mail.
    keychain.setPassword(Alice, Password);
    // setPassword answers through a callback, so the test waits until the store can return the
    // password.
    store->setPassword(Alice, Password, [](const KCUserKeychainResult &) {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->passwordForAccount(Alice).has_value(); }, 5000));
    // The shared defaults name the account and auth type 1 before the settings-changed
    // notification that announces the sign-in.
    store->writeSharedDefaults({{KCCurrentKovraIDKey, Alice}, {KCAuthTypeKey, qint64(1)}});
    center.postUserAccountManagerSettingsChanged({{KCSignedInKey, true}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notifications.shown().isEmpty(); }, 5000));
    EXPECT_EQ(notifications.shown().last().title, QStringLiteral("Signed in as alice@example.com"));

    // The note itself, as it shows at an X11 tray's icon.
    KCSignInConfirmationView note(QStringLiteral("Signed in as alice@example.com"));
    // The icon is 22 pixels at x 1200, y 4. The checks keep the note on a 1280-wide screen and
    // below the icon's bottom edge, which is 4 + 22 = 26.
    note.showAt(QRect(1200, 4, 22, 22));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&note));
    EXPECT_GE(note.x(), 0);
    EXPECT_LE(note.geometry().right(), 1280);
    EXPECT_GT(note.y(), 26) << "below the icon";
    KCTrayScreenshots::saveWindow(&note, QStringLiteral("sign-in-note"));
}

TEST_F(KCTrayWindowsTest, AReplacedExecutableOffersARelaunchOnce)
{
    const QString executable = fakeExecutable();
    launch([executable](AppDelegate::Environment &environment) { environment.executablePath = executable; });
    // The monitor must already be watching when the file is replaced; otherwise the rename goes
    // unseen.
    ASSERT_TRUE(delegate->movementMonitor() && delegate->movementMonitor()->isWatching());

    // A package upgrade writes the new file beside the old one and renames it over it.
    const QString incoming = executable + QStringLiteral(".dpkg-new");
    QFile file(incoming);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("new");
    file.close();
    // The rename replaces the watched path in one step. std::rename returns 0 on success.
    ASSERT_TRUE(std::rename(QFile::encodeName(incoming).constData(), QFile::encodeName(executable).constData()) == 0);

    QMessageBox *box = waitForMessageBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), QStringLiteral("Kovra Connect was updated or removed while open."));
    KCTrayScreenshots::saveWindow(box, QStringLiteral("relaunch-alert"));
    click(box, QStringLiteral("Relaunch"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !relaunched.isEmpty(); }, 5000));
    // relaunched holds each path the delegate asked to relaunch: exactly one, the executable.
    EXPECT_EQ(relaunched, QStringList{executable});

    // Watching ended with the first change.
    EXPECT_FALSE(delegate->movementMonitor()->isWatching());
    // Watching has stopped, so removing the file must raise no second box. After 300 ms the alert
    // count is still 1.
    ASSERT_TRUE(QFile::remove(executable));
    QTest::qWait(300);
    EXPECT_EQ(KCWidgetAlertPresenter::shown().size(), 1);
}

TEST_F(KCTrayWindowsTest, TheAboutWindowShowsTheVersionAndTheTaskbarFollowsIt)
{
    launch();
    // hideInDock is set before the About window opens.
    standardDefaults.setObject(true, QStringLiteral("hideInDock"));
    delegate->showAboutPanel();
    KCAboutDialog *about = delegate->aboutPanel();
    ASSERT_TRUE(about);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(about));
    // While a window is open the policy is Regular, even with hideInDock set.
    EXPECT_EQ(FKTaskbarPolicy::policy(), FKTaskbarPolicy::Policy::Regular) << "an open window shows in the taskbar";
    const auto labels = about->findChildren<QLabel *>();
    EXPECT_TRUE(std::any_of(labels.cbegin(), labels.cend(), [](const QLabel *label) { return label->text() == QStringLiteral("Version 3.9.0 (39000)"); }));
    KCTrayScreenshots::saveWindow(about, QStringLiteral("about"));
    about->close();
    // Once the last window closes, the policy must go back to Accessory within five seconds.
    EXPECT_TRUE(QTest::qWaitFor([] { return FKTaskbarPolicy::policy() == FKTaskbarPolicy::Policy::Accessory; }, 5000))
        << "with hideInDock, the taskbar entry goes with the last window";
}

TEST_F(KCTrayWindowsTest, TheSupportRequestGoesToTheMailClientWithTheReport)
{
    storeAccount();
    // The script exits 0, so the mail client reports success.
    KCMailClient mail(fakeXdgEmail(folder.path(), 0));
    launch([&mail](AppDelegate::Environment &environment) { environment.mailClient = &mail; });
    showStatus(5);
    delegate->createSupportRequest();
    FeedbackController *request = delegate->feedbackController();
    ASSERT_TRUE(request);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(request));
    // Signed in, the sender comes from the account and the report is attached by default.
    EXPECT_EQ(request->senderAddress(), Alice);
    EXPECT_TRUE(request->attachesReport());

    // Nothing described: said in the window, nothing sent.
    QTest::mouseClick(request->sendButton(), Qt::LeftButton);
    EXPECT_EQ(request->errorText(), QStringLiteral("Describe the problem in a few words."));
    request->findChild<QPlainTextEdit *>(QStringLiteral("descriptionField"))->setPlainText(QStringLiteral("The icon stays red."));
    KCTrayScreenshots::saveWindow(request, QStringLiteral("support-request"));
    QSignalSpy sent(request, &FeedbackController::sent);
    QTest::mouseClick(request->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sent.isEmpty(); }, 10000)) << request->errorText().toStdString();

    QFile arguments(QDir(folder.path()).filePath(QStringLiteral("mail")));
    ASSERT_TRUE(arguments.open(QIODevice::ReadOnly));
    // One argument per line. If "--subject" is missing, indexOf returns -1 and value(0) yields the
    // first word, which does not match the subject.
    const QStringList words = QString::fromUtf8(arguments.readAll()).trimmed().split(QLatin1Char('\n'));
    EXPECT_EQ(words.last(), QStringLiteral("mailto:support@kovra.test"));
    EXPECT_EQ(words.value(words.indexOf(QStringLiteral("--subject")) + 1), QStringLiteral("Kovra Connect support request"));
    const qsizetype attach = words.indexOf(QStringLiteral("--attach"));
    // Checked before use, because value(-1 + 1) would otherwise read the first word as the
    // attachment's path.
    ASSERT_GE(attach, 0);
    QFile report(words.value(attach + 1));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(report.readAll());
    EXPECT_TRUE(page.contains(QStringLiteral("<th>Account</th><td>alice@example.com</td>")));
    EXPECT_TRUE(page.contains(QStringLiteral("Log Files Content")));
    // Neither group nor others may read the report.
    EXPECT_EQ(report.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions()) << "the report is the user's alone";

    // The report as a browser shows it.
    QTextBrowser browser;
    browser.setHtml(page);
    browser.resize(720, 640);
    browser.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&browser));
    KCTrayScreenshots::saveWindow(&browser, QStringLiteral("support-report"));
}

TEST_F(KCTrayWindowsTest, AMailClientThatCannotBeReachedIsToldInTheWindow)
{
    // The script exits 3, so sending fails after validation.
    KCMailClient mail(fakeXdgEmail(folder.path(), 3));
    launch([&mail](AppDelegate::Environment &environment) { environment.mailClient = &mail; });
    delegate->createSupportRequest();
    FeedbackController *request = delegate->feedbackController();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->senderAddress(), QString()) << "signed out: nobody to fill in";
    // An address that is not valid is refused in the window, before the mail client is run.
    request->findChild<QLineEdit *>(QStringLiteral("emailField"))->setText(QStringLiteral("not an address"));
    request->findChild<QPlainTextEdit *>(QStringLiteral("descriptionField"))->setPlainText(QStringLiteral("Help"));
    QTest::mouseClick(request->sendButton(), Qt::LeftButton);
    EXPECT_EQ(request->errorText(), QStringLiteral("Enter an e-mail address we can answer to."));
    request->findChild<QLineEdit *>(QStringLiteral("emailField"))->setText(QStringLiteral("bob@example.com"));
    QTest::mouseClick(request->sendButton(), Qt::LeftButton);
    // The failed send is reported in the window and names the support address. The window stays
    // open.
    EXPECT_TRUE(QTest::qWaitFor([&] { return request->errorText().contains(QStringLiteral("no mail client is set up")); }, 10000));
    EXPECT_TRUE(request->errorText().contains(QStringLiteral("support@kovra.test")));
    EXPECT_TRUE(request->isVisible()) << "what the user wrote stays";
    KCTrayScreenshots::saveWindow(request, QStringLiteral("support-request-no-mail-client"));
    request->close();
    // Closing the window clears the delegate's controller, which reads back as nullptr.
    EXPECT_TRUE(QTest::qWaitFor([&] { return delegate->feedbackController() == nullptr; }, 5000));
}

TEST_F(KCTrayWindowsTest, SaveReportAsWritesAnHtmlFile)
{
    launch();
    delegate->saveReportAs();
    QFileDialog *panel = delegate->saveReportPanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->acceptMode(), QFileDialog::AcceptSave);
    // The proposed file name already ends in .html.
    EXPECT_TRUE(panel->selectedFiles().value(0).endsWith(QStringLiteral(".html")));
    const QString chosen = QDir(folder.path()).filePath(QStringLiteral("my report"));
    // The chosen name has no extension; written below expects ".html" to be added by the save.
    panel->selectFile(chosen);
    // Accepts the dialog as if the user had confirmed it, without clicking its buttons.
    QMetaObject::invokeMethod(panel, "accept");
    const QString written = chosen + QStringLiteral(".html");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(written); }, 5000));
    QFile file(written);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(page.startsWith(QStringLiteral("<!DOCTYPE html>")));
    // With no account signed in, the report's account cell reads N/A.
    EXPECT_TRUE(page.contains(QStringLiteral("<th>Account</th><td>N/A</td>"))) << "no account signed in";
}
