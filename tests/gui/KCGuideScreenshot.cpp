/*
 * Waits until the window holding the widget is exposed, then drains posted layout requests in
 * eight rounds before handing the window to KCScreenshots::save.
 */
#include "KCGuideScreenshot.h"

#include "KCScreenshots.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTest>
#include <QWidget>

namespace KCGuideScreenshot {

QString save(QWidget *widget, const QString &name)
{
    QWidget *window = widget->window();
    if (!QTest::qWaitForWindowExposed(window))
        return {};
    for (int i = 0; i < 8; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
    return KCScreenshots::save(window, name);
}

} // namespace KCGuideScreenshot
