#include "FKTranslations.h"

#include <QApplication>
#include <gmock/gmock.h>

// Widget tests need an application object with a platform: the offscreen one, unless the caller
// chose another (QT_QPA_PLATFORM=xcb to watch them on a display). Set here rather than by CTest,
// whose discovered tests pass on only the first variable of a list.
int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!FKTranslations::install(QLocale(QLocale::English)))
        return 1;
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
