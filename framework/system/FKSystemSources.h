#pragma once

#include "KCCommandRunner.h"
#include "KCSystemInformationSources.h"

#include <QString>

// What FKSystemInformation asks the machine: the system-information sources the daemon uses
// (interfaces, network devices, the services database, the secure-shell server's configuration),
// the root of the file system where /proc and /sys are read, and how short commands run. Tests
// give fakes and a tree of their own.
struct FKSystemSources {
    KCSystemInformationSources machine;
    QString root = QStringLiteral("/");
    const KCCommandRunner *commands = nullptr;

    // This machine's. Stateless, so any thread may use them.
    static const FKSystemSources &thisMachine();
};
