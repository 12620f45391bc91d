#pragma once

#include <QString>

// The application's login item: an XDG autostart entry, com.fendrel.Kovra-Connect.launcher.desktop
// in $XDG_CONFIG_HOME/autostart/, that runs the launcher when the user logs in.
//
// The desktop's own settings switch an entry off by writing Hidden=true into it (GNOME also
// X-GNOME-Autostart-enabled=false); such an entry is the user's choice and is left as it is.
class KCLoginItem {
public:
    static constexpr char EntryName[] = "com.fendrel.Kovra-Connect.launcher.desktop";

    // launcherPath: the launcher's absolute path; autostartFolder: where the entry lives.
    KCLoginItem(QString launcherPath, QString autostartFolder = defaultAutostartFolder());

    // $XDG_CONFIG_HOME/autostart, else ~/.config/autostart.
    static QString defaultAutostartFolder();
    // The launcher beside the application's executable when it is there, else the installed one.
    static QString launcherBeside(const QString &applicationDirectory);

    QString entryPath() const;
    // The entry's text for the launcher.
    QString entryText() const;
    // A desktop entry's Exec value for one program path: quoted, with the characters the format
    // reserves escaped.
    static QString quotedExecArgument(const QString &path);
    // Whether the entry exists and the user switched it off.
    bool isSwitchedOffByUser() const;

    // Writes the entry (enable) or removes it. False, with the reason, when that failed; a
    // switched-off entry counts as done.
    bool registerLoginItem(bool enable, QString *error = nullptr);

private:
    QString _launcherPath;
    QString _folder;
};
