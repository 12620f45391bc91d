#pragma once

#include "KCCtlFailure.h"

#include <QStringList>
#include <QVariantMap>

#include <variant>

// The arguments of "kovractl set": one setting and its value, checked here before anything is
// sent, and turned into the daemon's settings-change dictionary (numbers as integers, flags as
// booleans, as the daemon takes them).
//
//   service ssh|screen-sharing     KCDaemonSettingsUseSSH
//   prevent-sleep on|off           KCDaemonSettingsPreventSleep
//   mode automatic                 KCDaemonSettingsManualMode 2
//   mode manual [ADDRESS] PORT     KCDaemonSettingsManualMode 1, KCDaemonSettingsCustomAddress,
//                                  KCDaemonSettingsCustomPort
//   ssh-port PORT                  KCDaemonSettingsLocalSshPort
//   screen-sharing-port PORT       KCDaemonSettingsLocalVncPort
namespace KCCtlSettingsChange {

// The change, or a usage failure naming the valid values.
std::variant<QVariantMap, KCCtlFailure> parse(const QStringList &arguments);

// Why ADDRESS cannot be the public address of manual mode; empty when it can. A public IPv4 or
// IPv6 address or a host name can; private, loopback and link-local addresses cannot.
QString publicAddressProblem(const QString &address);

} // namespace KCCtlSettingsChange
