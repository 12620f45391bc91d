#pragma once

#include <QString>

class QWidget;

namespace KCGuideScreenshot {
// Saves the widget's window as KCScreenshots::save does, once its layouts have settled: a changed
// text or picture asks its layout, and that one the next, for a new geometry, one posted request
// at a time. The path, or an empty string.
QString save(QWidget *widget, const QString &name);
} // namespace KCGuideScreenshot
