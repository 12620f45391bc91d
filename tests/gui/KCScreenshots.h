#pragma once

#include <QString>

class QWidget;

namespace KCScreenshots {
// Saves what the widget shows as <build>/screenshots/<name>.png for a reviewer to look at; the
// path, or an empty string when it could not be written.
QString save(QWidget *widget, const QString &name);
} // namespace KCScreenshots
