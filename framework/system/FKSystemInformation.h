#pragma once

#include "FKSystemSources.h"
#include "KCBuildInfo.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

class KCDefaultsStore;

// Questions about this machine that the application's windows and kovractl ask: the local
// services, the screen-sharing state, the hardware's identity and model, and the taskbar
// preference. Only class operations; each takes the sources it asks (this machine's by default).
//
// The interface called "en0" elsewhere is the one of the default route, then the physical
// Ethernet and Wi-Fi interfaces in index order, as the daemon has it.
class FKSystemInformation {
public:
    using Sources = FKSystemSources;
    FKSystemInformation() = delete;

    // The six bytes of "en0": its hardware address when it is a physical interface, else the
    // first physical interface's.
    static std::optional<QByteArray> MACAddress(const Sources &sources = Sources::thisMachine());
    // That address as lower-case hexadecimal, "a4:c3:f0:11:22:33" with separators, else
    // "a4c3f0112233".
    static std::optional<QString> MACAddressDisplayString(bool withSeparators, const Sources &sources = Sources::thisMachine());
    // The firmware's serial number (DMI tables, or the device tree on boards); "null" when the
    // machine has none we can read (the DMI one is readable by root only).
    static QString computerSerialNumber(const Sources &sources = Sources::thisMachine());
    // The same serial number, or none.
    static std::optional<QString> macSerialNumber(const Sources &sources = Sources::thisMachine());
    // The machine's model as the firmware names it (DMI product name, or the device tree's model);
    // "0" when it names none.
    static QString machineModel(const Sources &sources = Sources::thisMachine());
    // Every running process: its short command name mapped to {"pid": process id}. When several
    // processes share a name, the one with the highest id is kept.
    static QVariantMap processList(const Sources &sources = Sources::thisMachine());

    // Upper-case hexadecimal MD5 of the text's UTF-8 bytes, 32 characters.
    static QString md5(const QString &text);
    // True for an IPv4 address in dotted notation; an empty text is not one.
    static bool isIpAddressValid(const QString &text);

    // The secure-shell server's port, by the daemon's rule: "sshd -T" when we may run it, else
    // the configuration file's Port, else systemd's ssh.socket, else 22.
    static qint32 sshdListeningPort(const Sources &sources = Sources::thisMachine());
    // The "vnc-server" port of the services database, else 5900.
    static qint32 vncListeningPort(const Sources &sources = Sources::thisMachine());
    // Whether something accepts TCP connections on the port of 127.0.0.1; waits a second at most.
    // FKPortProbe::probe answers the same without blocking.
    static bool isListeningOnPort(quint16 port);
    static bool isRemoteLoginEnabled(const Sources &sources = Sources::thisMachine());
    static bool isScreenSharingRunning(const Sources &sources = Sources::thisMachine());
    // Whether an established TCP connection has the port as its local port (a viewer connected
    // to our server), from the kernel's socket tables.
    static bool establishedConnectionOnPort(quint16 port, const Sources &sources = Sources::thisMachine());
    static bool screenSharingConnectionEstablished(const Sources &sources = Sources::thisMachine());
    // Whether the desktop's VNC server asks the user before it accepts a viewer (see the .cpp for
    // which settings count). Runs a short command: not for a timer on the main thread.
    static bool isScreenSharingReqPermEnabled(const Sources &sources = Sources::thisMachine());

    // The key of the taskbar preference in the application's standard defaults.
    static QString hideDockIconKey(const QString &bundleIdentifier = KCApplicationBundleID);
    // The application's preference to stay out of the taskbar: the boolean stored under
    // hideDockIconKey() in its standard defaults.
    static bool shoudDockIconBeHidden(const KCDefaultsStore &standardDefaults,
                                      const QString &bundleIdentifier = KCApplicationBundleID);
};
