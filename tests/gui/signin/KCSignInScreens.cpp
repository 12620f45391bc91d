/*
 * Saves each screenshot twice: once in the application palette currently set, and once with a dark
 * palette applied for a moment, after which the original palette is restored. Pending events are
 * processed around every palette change, so each capture shows the window restyled for the palette
 * in force.
 */
#include "KCSignInScreens.h"

#include "KCScreenshots.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

namespace KCSignInScreens {

// setColor with only a role sets that role in every colour group. The three later calls override
// only the Disabled group, so disabled text and buttons come out dimmer than active ones.
QPalette darkPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x2d, 0x2d, 0x30));
    palette.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    palette.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x20));
    palette.setColor(QPalette::AlternateBase, QColor(0x35, 0x35, 0x38));
    palette.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    palette.setColor(QPalette::PlaceholderText, QColor(0x90, 0x90, 0x94));
    palette.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3e));
    palette.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    palette.setColor(QPalette::Highlight, QColor(0x35, 0x84, 0xe4));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(0x78, 0xae, 0xed));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x84));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x84));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x84));
    return palette;
}

void saveLightAndDark(QWidget *window, const QString &name)
{
    // Pending layout and paint events run first, so the light capture shows the window's final
    // state.
    QCoreApplication::processEvents();
    KCScreenshots::save(window, name);
    // Keeps the current palette so it can be restored after the dark capture, so later screenshots
    // and tests see the palette they started with.
    const QPalette light = QApplication::palette();
    QApplication::setPalette(darkPalette());
    // Twice: windows restyle some of their parts on the turn after a palette change.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    KCScreenshots::save(window, name + QStringLiteral("-dark"));
    QApplication::setPalette(light);
    // Processed twice for the same reason as after the dark switch, so the window is back in its
    // light styling before the caller continues.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace KCSignInScreens
