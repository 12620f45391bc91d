#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// What the account service is told about this computer and application in every request. Each
// is asked afresh per request; the composition root wires them to the system.
struct KCAccountDevice {
    // The hardware address as 12 hexadecimal digits, or empty.
    std::function<QString()> macAddress;
    // The computer's user-visible name, or empty.
    std::function<QString()> computerName;
    // Host-name candidates in order of preference: the local host name, the process's host name,
    // the host's name and its display name.
    std::function<QStringList()> hostnameCandidates;
    // "major.minor.patch" of the operating system.
    std::function<QString()> operatingSystemVersion;
    QString applicationName;
    QString applicationVersion;
};
