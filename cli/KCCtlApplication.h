#pragma once

#include <QStringList>

// kovractl from its command line to its exit status: checks the command line and the
// configuration, reads a password when one is needed, lets polkit ask for an administrator on a
// terminal, runs the command on the event loop and says on standard error what went wrong.
class KCCtlApplication {
public:
    // The arguments without the program name; needs a QCoreApplication.
    static int run(const QStringList &arguments);
};
