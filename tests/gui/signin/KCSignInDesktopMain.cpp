#include "FKTranslations.h"
#include "KCPrivateSessionBus.h"
#include "KCTranslations.h"
#include "KCXvfb.h"

#include <QApplication>
#include <gmock/gmock.h>

#include <memory>

// The sign-in windows as a desktop user meets them: an X server of the test's own and the test
// browser first on the PATH, set up before the application object exists (the platform and the
// desktop services are chosen then), and a private session bus (for the Secret Service and the
// desktop's hand-over of URLs). A test that needs what could not be set up skips, saying why
// (KC_TEST_DESKTOP_PROBLEM).
int main(int argc, char **argv)
{
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || QByteArray(argv[i]).startsWith("--gtest_list_tests");
    std::unique_ptr<KCXvfb> display;
    QString problem;
    if (!listing) {
        qputenv("PATH", QByteArray(KC_TEST_BROWSER_DIR) + ':' + qgetenv("PATH"));
        if (!KCXvfb::isInstalled()) {
            problem = QStringLiteral("needs Xvfb");
        } else {
            display = std::make_unique<KCXvfb>();
            if (!display->start()) {
                problem = display->error();
                display.reset();
            }
        }
    }
    if (!display)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The bus needs the application's event loop to come up; nothing has used the session bus yet.
    QString busProblem;
    if (!listing && !KCPrivateSessionBus::forProcess(&busProblem))
        problem = QStringLiteral("no private session bus: ") + busProblem;
    if (!problem.isEmpty())
        qputenv("KC_TEST_DESKTOP_PROBLEM", problem.toUtf8());
    if (!FKTranslations::install(QLocale(QLocale::English)) || !KCTranslations::install())
        return 1;
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
