#pragma once

#include <QColor>

class QLabel;
class QPalette;
class QWidget;

// The colours and fonts the sign-in windows share, taken from the desktop's palette so they
// read on light and dark themes alike.
namespace KCSignInStyle {

bool isDark(const QPalette &palette);
// Text that matters less than the window's own text.
QColor secondaryText(const QPalette &palette);
// The colour of an error line.
QColor errorText(const QPalette &palette);

// Colour the label from the window's palette (the window's own: its children may not have
// taken a changed palette yet when the window restyles).
void makeSecondary(QLabel *label, const QPalette &window);
void makeError(QLabel *label, const QPalette &window);
// The font size in points, relative to the application's font.
void scaleFont(QWidget *widget, qreal factor, bool bold);

} // namespace KCSignInStyle
