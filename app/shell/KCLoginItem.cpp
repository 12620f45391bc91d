/*
 * Maintains the XDG autostart entry that runs the launcher at login. registerLoginItem removes the
 * entry or writes it, leaving alone an entry the user switched off, skipping the write when the
 * file already holds the same text and replacing it atomically otherwise. entryText builds the
 * entry, passing the launcher path through quotedExecArgument so the Exec key keeps its meaning.
 */
#include "KCLoginItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

KCLoginItem::KCLoginItem(QString launcherPath, QString autostartFolder)
    : _launcherPath(std::move(launcherPath))
    , _folder(std::move(autostartFolder))
{
}

QString KCLoginItem::defaultAutostartFolder()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An unset or relative XDG_CONFIG_HOME is ignored, giving ~/.config/autostart.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/autostart");
}

QString KCLoginItem::launcherBeside(const QString &applicationDirectory)
{
    const QString beside = QDir(applicationDirectory).filePath(QStringLiteral("kovra-connect-launcher"));
    // The launcher beside the executable is used only when it is executable; otherwise the install
    // directory fixed at build time.
    if (QFileInfo(beside).isExecutable())
        return beside;
    return QStringLiteral(KC_INSTALLED_BINDIR "/kovra-connect-launcher");
}

QString KCLoginItem::entryPath() const
{
    return QDir(_folder).filePath(QString::fromLatin1(EntryName));
}

QString KCLoginItem::quotedExecArgument(const QString &path)
{
    // Inside double quotes the Exec key reserves " ` $ and \ (each escaped with a backslash); the
    // value is then a string, whose own escape doubles every backslash. A per cent sign is a field
    // code unless doubled.
    QString quoted;
    // For example, a\b"c becomes "a\\\\b\\"c", and 50% becomes "50%%".
    for (const QChar c : path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$'))
            quoted += QStringLiteral("\\\\") + c;
        else if (c == QLatin1Char('\\'))
            quoted += QStringLiteral("\\\\\\\\");
        else if (c == QLatin1Char('%'))
            quoted += QStringLiteral("%%");
        else if (c == QLatin1Char('\n'))
            quoted += QStringLiteral("\\n");
        else
            quoted += c;
    }
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString KCLoginItem::entryText() const
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Kovra Connect\n"
                          "Comment=Starts Kovra Connect when you log in\n"
                          "Exec=%1\n"
                          "Icon=com.fendrel.Kovra-Connect\n"
                          "Terminal=false\n"
                          "NoDisplay=true\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(quotedExecArgument(_launcherPath));
}

bool KCLoginItem::isSwitchedOffByUser() const
{
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bool inEntry = false;
    while (!file.atEnd()) {
        // Lines are read at most 4096 bytes at a time and trimmed, so surrounding whitespace does
        // not hide a key.
        const QString line = QString::fromUtf8(file.readLine(4096)).trimmed();
        // Only keys inside the [Desktop Entry] group count; any other group header turns matching
        // off.
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && (line == QLatin1String("Hidden=true") || line == QLatin1String("X-GNOME-Autostart-enabled=false")))
            return true;
    }
    return false;
}

bool KCLoginItem::registerLoginItem(bool enable, QString *error)
{
    const QString path = entryPath();
    if (!enable) {
        // An absent entry counts as removed; an entry the user switched off is removed too.
        if (!QFile::exists(path) || QFile::remove(path))
            return true;
        if (error)
            *error = QStringLiteral("cannot remove %1").arg(path);
        return false;
    }
    // Rewriting it would undo the user's choice, so it counts as done.
    if (isSwitchedOffByUser())
        return true;
    const QByteArray text = entryText().toUtf8();
    QFile current(path);
    // Identical text means nothing is written, so the file stays as it is.
    if (current.open(QIODevice::ReadOnly) && current.readAll() == text)
        return true;
    // Closed before QSaveFile replaces the file at that path.
    current.close();
    // Creates the autostart folder when it does not exist yet.
    if (!QDir().mkpath(_folder)) {
        if (error)
            *error = QStringLiteral("cannot create %1").arg(_folder);
        return false;
    }
    QSaveFile file(path);
    // QSaveFile renames into place only on commit, so a failed write leaves the old entry intact.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
