#pragma once

#include <QString>
#include <QStringList>

// The application's log: a file in the log folder that starts afresh every day (seven kept) and,
// for the tray application, standard error as well, which the desktop session hands to the
// journal. Every line is "function(line) message". Safe to call from any thread; before setUp()
// lines only go to standard error.
namespace KCAppLog {

struct Options {
    // Where the files go; $XDG_STATE_HOME/kovra-connect by default.
    QString directory;
    // Also write each line to standard error (off for a command-line client, whose terminal
    // belongs to its own output).
    bool toStandardError = true;
};

// The log folder of this user: $XDG_STATE_HOME/kovra-connect, else ~/.local/state/kovra-connect.
QString defaultDirectory();
// Opens the file log; calling it again replaces the earlier set-up. A folder that cannot be made
// leaves only standard error, with one line saying why.
void setUp(const Options &options);
// Closes the file log (tests).
void tearDown();

void write(const char *function, int line, const QString &message);

// The log files, oldest first.
QStringList files();
// All log files' text, oldest first; when longer than maxSize characters, only the last maxSize.
QString contentWithMaxSize(qint64 maxSize);

// "Class::function" from the compiler's full signature of the calling function.
QString functionName(const char *prettyFunction);

} // namespace KCAppLog

#define KC_APP_LOG(message) KCAppLog::write(Q_FUNC_INFO, __LINE__, (message))
