#include "FKTranslations.h"
#include "KCTranslations.h"
#ifdef KC_GUIDE_TESTS_ON_XVFB
#include "KCXvfb.h"
#endif

#include <QApplication>
#include <gmock/gmock.h>

#include <cstring>
#include <iostream>
#include <optional>

// The application's windows with the application's texts. The offscreen platform draws them
// without a display; the tests of whole runs bring an X server of their own, started before the
// application object, which picks its platform once. Listing the tests needs neither.
int main(int argc, char **argv)
{
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
#ifdef KC_GUIDE_TESTS_ON_XVFB
    std::optional<KCXvfb> display;
    if (!listing) {
        if (!KCXvfb::isInstalled()) {
            std::cerr << "Xvfb is not installed (apt-get install xvfb)\n";
            return 1;
        }
        display.emplace();
        if (!display->start()) {
            std::cerr << display->error().toStdString() << '\n';
            return 1;
        }
    }
#endif
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The machine's own system bus is none of these tests' business: a daemon client that asks
    // before a test made its private bus reaches nothing.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/kc-guide-tests-system-bus");
    int status = 0;
    {
        QApplication app(argc, argv);
        if (!listing && (!FKTranslations::install(QLocale(QLocale::English)) || !KCTranslations::install()))
            return 1;
        ::testing::InitGoogleMock(&argc, argv);
        status = RUN_ALL_TESTS();
    }
    return status;
}
