#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QAbstractButton;
class QLabel;
class QWidget;

// The looks the guide's pages, the Enable Screen Sharing window and Preferences share: their
// pictures (our own SVGs, drawn sharp at any scale), headings and the prominent button.
namespace KCGuideStyle {

// The picture of that name ("enabled-small", "warning-large", "gear", ...); a null icon for a
// name we have no picture of.
QIcon image(const QString &name);
// The neutral picture of a state not known yet.
QIcon caution();
// The picture at the size, for the label's screen, in one colour (the accent colour of the
// palette for the instruction icons).
QPixmap tinted(const QString &name, const QSize &size, const QColor &color, const QWidget *on);
QPixmap pixmap(const QIcon &icon, const QSize &size, const QWidget *on);

// A page's heading: the label's font, larger and bold.
void makeTitle(QLabel *label, int extraPoints = 6);
// Text that says less than the text around it: drawn between the text and background colours.
void makeSecondary(QLabel *label);

// The prominent button: white on the accent colour, rounded, a little smaller and darker while
// pressed. A style sheet, so it follows the palette's accent on light and dark themes.
QString prominentButtonStyleSheet();
void makeProminent(QAbstractButton *button);

// Puts a window in the middle of its screen, as a window the user asked for appears.
void centreOnScreen(QWidget *window);

} // namespace KCGuideStyle
