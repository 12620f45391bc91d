#pragma once

#include <QPalette>
#include <QString>

class QWidget;

// Screenshots of the sign-in windows in the desktop's light palette and in a dark one.
namespace KCSignInScreens {

// A dark palette as dark desktop themes have it.
QPalette darkPalette();
// Saves the window as <name>.png and, with the dark palette applied for the moment, as
// <name>-dark.png (KCScreenshots).
void saveLightAndDark(QWidget *window, const QString &name);

} // namespace KCSignInScreens
