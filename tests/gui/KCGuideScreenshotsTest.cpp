// Every page of the welcome guide, the Enable Screen Sharing window and both Preferences tabs as
// an X server draws them, in a light and a dark theme, saved as screenshots (<build>/screenshots)
// for a reviewer to look at.

#include "AdvancedPreferencesViewController.h"
#include "EnableScreenSharingView.h"
#include "FKWelcomeGuidePageController.h"
#include "FKWelcomeGuideWindowController.h"
#include "GeneralPreferencesViewController.h"
#include "KCDaemonVocabulary.h"
#include "KCGuideTestClients.h"
#include "KCGuideWindows.h"
#include "KCPasswordPrompt.h"
#include "KCGuideScreenshot.h"
#include "PreferencesViewController.h"
#include "PreferencesWindowController.h"
#include "WelcomeCheckViewController.h"
#include "WelcomeServicesViewController.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A dark theme as desktops ship one: the shades around buttons and frames derived from the
// button and window colours, light text.
QPalette darkPalette()
{
    // QPalette's button and window constructor derives the remaining shades, such as light, mid
    // and shadow, from these two colours; the lines after it override text, base, highlight and
    // link colours.
    QPalette dark(QColor(0x3a, 0x3a, 0x3a), QColor(0x2b, 0x2b, 0x2b));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::AlternateBase, QColor(0x33, 0x33, 0x33));
    dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Highlight, QColor(0x35, 0x84, 0xe4));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::Link, QColor(0x78, 0xae, 0xed));
    dark.setColor(QPalette::PlaceholderText, QColor(0xa0, 0xa0, 0xa0));
    // setColor with a role alone sets that role in every colour group; these three lines then
    // override only the disabled group so disabled text stays grey.
    dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    return dark;
}

// The temporary stand-in of the sign-in page, which its own window's tests show.
FKWelcomeGuideViewController *signInStandIn()
{
    // Named SignIn, like the sign-in page the router lab test passes, with a centred label so the
    // screenshot shows where that page would sit.
    auto *page = new FKWelcomeGuideViewController;
    page->setObjectName(QStringLiteral("SignIn"));
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("(sign-in page)"), page), 0, Qt::AlignCenter);
    return page;
}

// The parameter picks the theme, true for dark, so every test here runs once in each theme.
class GuideScreenshots : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // Fusion draws its widgets from the application palette, so the palette set next recolours
        // every window.
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        // The application palette outlives a test, so the light run sets the style's standard
        // palette explicitly rather than keep whatever a dark run left behind.
        QApplication::setPalette(dark() ? darkPalette() : QApplication::style()->standardPalette());
        clients.storeAccount(QStringLiteral("alice@example.com"), QStringLiteral("pw"));
    }
    bool dark() const { return GetParam(); }
    void save(QWidget *widget, const QString &name)
    {
        // Dark shots get a -dark suffix so the two themes never overwrite each other's files;
        // light keeps the bare name.
        const QString path = KCGuideScreenshot::save(widget, name + (dark() ? QStringLiteral("-dark") : QString()));
        EXPECT_FALSE(path.isEmpty()) << name.toStdString();
    }

    KCGuideTestClients clients;
};

} // namespace

TEST_P(GuideScreenshots, EveryPageOfTheGuide)
{
    std::unique_ptr<FKWelcomeGuideWindowController> guide(KCGuideWindows::makeWelcomeGuide(clients.environment(), signInStandIn()));
    FKWelcomeGuidePageController &pages = *guide->pageController();
    guide->showWindow();
    save(guide.get(), QStringLiteral("guide-1-welcome"));
    pages.navigateForward();
    pages.navigateForward();
    auto *services = qobject_cast<WelcomeServicesViewController *>(pages.selectedViewController());
    ASSERT_TRUE(services);
    QSignalSpy checked(services, &WelcomeServicesViewController::servicesChecked);
    ASSERT_TRUE(checked.wait(5000));
    save(guide.get(), QStringLiteral("guide-3-services-off"));
    ASSERT_TRUE(clients.vncServer.listen());
    ASSERT_TRUE(QTest::qWaitFor([&] { return services->isScreenSharingEnabled(); }, 5000));
    save(guide.get(), QStringLiteral("guide-3-services-screen-sharing-on"));
    pages.navigateForward();
    auto *check = qobject_cast<WelcomeCheckViewController *>(pages.selectedViewController());
    ASSERT_TRUE(check);
    // Success comes last so the guide can go forward from the check page afterwards.
    for (const auto &[status, name] : {std::pair{qint64(3), "working"}, {qint64(8), "double-nat"}, {qint64(4), "success"}}) {
        clients.helper->setStatus(status);
        // s copies status because structured bindings cannot be captured by a lambda before C++20;
        // waiting for the row's text as well ensures the shot shows the new wording and not only
        // the new number.
        ASSERT_TRUE(QTest::qWaitFor([&, s = status] { return check->portMappingStatus() == s && check->serviceStatus() == qtTrId(WelcomeCheckViewController::rowForStatus(s).key); }, 5000));
        save(guide.get(), QStringLiteral("guide-4-status-") + QLatin1String(name));
    }
    pages.navigateForward();
    save(guide.get(), QStringLiteral("guide-5-viewer-apps"));
    pages.navigateForward();
    save(guide.get(), QStringLiteral("guide-6-thank-you"));
    guide->close();
}

TEST_P(GuideScreenshots, TheEnableScreenSharingWindow)
{
    EnableScreenSharingView view(*clients.helper, clients.center, *clients.services, {QStringLiteral("GNOME"), {}});
    view.show();
    save(&view, QStringLiteral("enable-screen-sharing"));
    view.close();
}

TEST_P(GuideScreenshots, BothPreferencesTabs)
{
    // The status is fed before the window is built, so both tabs open showing these values.
    clients.helper->helperToolStatusChanged({{KCDaemonStatusExternalIPAddress, QStringLiteral("203.0.113.77")},
                                             {KCDaemonStatusSettings, QVariantMap{{KCDaemonSettingsManualMode, qint64(2)}}}});
    // A listening SSH server lets the general tab's remote login check come out on.
    ASSERT_TRUE(clients.sshServer.listen());
    PreferencesWindowController window(clients.environment());
    // The window lives on the stack; deleting on close would free it a second time.
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    GeneralPreferencesViewController *general = window.contentViewController()->general();
    QSignalSpy remoteLogin(general, &GeneralPreferencesViewController::remoteLoginChecked);
    // Waiting for the remote login check keeps the screenshot from catching the tab before it has
    // an answer.
    ASSERT_TRUE(remoteLogin.wait(5000));
    save(&window, QStringLiteral("preferences-general"));

    window.contentViewController()->setCurrentIndex(1);
    AdvancedPreferencesViewController *advanced = window.contentViewController()->advanced();
    advanced->setPortMappingMode(AdvancedPreferencesViewController::automaticMode);
    save(&window, QStringLiteral("preferences-advanced-automatic"));
    advanced->setPortMappingMode(AdvancedPreferencesViewController::manualMode);
    advanced->customAddressField()->setText(QStringLiteral("home.example.org"));
    save(&window, QStringLiteral("preferences-advanced-manual"));
    // Cleared so the manual address does not stay in the window for the shots that follow.
    advanced->customAddressField()->clear();

    window.contentViewController()->setCurrentIndex(0);
    // Clicking the two-factor box opens the password prompt, asserted next before it is used.
    general->findChild<QCheckBox *>(QStringLiteral("twoFactorBox"))->click();
    ASSERT_TRUE(general->passwordPrompt());
    save(general->passwordPrompt(), QStringLiteral("preferences-two-factor-password"));
    // The prompt is rejected so it is gone before the window closes.
    general->passwordPrompt()->reject();
    window.close();
}

// The name generator turns false and true into Light and Dark in the test names.
INSTANTIATE_TEST_SUITE_P(Themes, GuideScreenshots, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &theme) { return theme.param ? "Dark" : "Light"; });
