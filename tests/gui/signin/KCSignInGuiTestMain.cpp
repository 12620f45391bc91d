#include "FKTranslations.h"
#include "KCTranslations.h"

#include <QApplication>
#include <gmock/gmock.h>

// The sign-in windows' tests: an application object for widgets (offscreen unless the caller
// chose a platform), with the application's texts and FendrelKit's.
int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!FKTranslations::install(QLocale(QLocale::English)) || !KCTranslations::install())
        return 1;
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
