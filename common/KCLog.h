#pragma once

#include <QLoggingCategory>

// The daemon's system log. Under systemd, standard error is the journal and each line carries
// its priority as a "<N>" prefix; elsewhere the lines are written plain.
Q_DECLARE_LOGGING_CATEGORY(lcKC)

namespace KCLog {
// Routes Qt's messages to standard error in the journal's format, one line each: control
// characters in a message (C0, DEL and C1) are written as visible escapes (\n, \r, \t, \x1b,
// \u0085), so text taken from a caller, such as an account name, can neither end its line early
// nor forge a line of its own with another priority. Everything else is written as it is.
// Call once, early in main().
void installSystemLogHandler();

// True when standard error is connected to the journal (systemd's JOURNAL_STREAM names it).
bool stderrIsJournal();
} // namespace KCLog
