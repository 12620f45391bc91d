/*
 * Checks how the session's desktop kind is recognised from its current-desktop string, and which
 * configuration files each kind watches under a given folder. As the cases show, GNOME counts
 * whether it is the whole string, the part after a colon, or written in lower case, while
 * GNOME-Flashback, an empty string and a lone colon all fall to Other. The second test fixes the
 * watched paths, and checks that Other reads back no shortcuts and no hot corners.
 */
#include "KCSessionDesktop.h"

#include <QList>

#include <gtest/gtest.h>

using Kind = KCSessionDesktop::Kind;

TEST(KCSessionDesktopTest, TellsTheDesktopFromTheSessionsNames)
{
    struct Case {
        const char *currentDesktop;
        Kind kind;
    };
    const QList<Case> cases = {
        {"GNOME", Kind::Gnome},    {"ubuntu:GNOME", Kind::Gnome}, {"GNOME-Classic:GNOME", Kind::Gnome}, {"gnome", Kind::Gnome},
        {"KDE", Kind::Kde},        {"XFCE", Kind::Other},         {"X-Cinnamon", Kind::Other},          {"GNOME-Flashback", Kind::Other},
        {"", Kind::Other},         {":", Kind::Other},
    };
    for (const Case &test : cases) {
        // The trace names the failing string, because every case in the loop fails on the same
        // line.
        SCOPED_TRACE(test.currentDesktop);
        EXPECT_EQ(KCSessionDesktop::kindFromCurrentDesktop(QLatin1String(test.currentDesktop)), test.kind);
    }
}

TEST(KCSessionDesktopTest, WatchesTheFilesOfTheDesktop)
{
    const QString folder = QStringLiteral("/home/anna/.config");
    const auto gnome = KCSessionDesktop::shortcutsFor(Kind::Gnome, folder);
    EXPECT_EQ(gnome.watchedFiles, QStringList{QStringLiteral("/home/anna/.config/dconf/user")});
    const auto kde = KCSessionDesktop::shortcutsFor(Kind::Kde, folder);
    EXPECT_EQ(kde.watchedFiles,
              (QStringList{QStringLiteral("/home/anna/.config/kglobalshortcutsrc"), QStringLiteral("/home/anna/.config/kwinrc")}));
    const auto other = KCSessionDesktop::shortcutsFor(Kind::Other, folder);
    EXPECT_TRUE(other.watchedFiles.isEmpty());
    // source is dereferenced even for Other, so shortcutsFor must hand back a readable source for
    // that kind too, and reading it yields empty lists.
    const KCDesktopShortcuts nothing = other.source->read();
    EXPECT_TRUE(nothing.shortcuts.isEmpty());
    EXPECT_TRUE(nothing.hotCorners.isEmpty());
}
