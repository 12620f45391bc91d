/*
 * Builds the keychain each front end uses. The desktop always gets QtKeychain on the session bus.
 * The command line first probes the bus for the Secret Service, then hands back either QtKeychain
 * or the file keychain, together with the notice and reason for the file case.
 */
#include "KCUserKeychainFactory.h"

#include "KCBusNameProbe.h"
#include "KCFileUserKeychain.h"
#include "KCQtKeychain.h"

namespace KCUserKeychainFactory {

std::unique_ptr<KCUserKeychain> createForDesktop(QObject *parent)
{
    return std::make_unique<KCQtKeychain>(QLatin1String(Service), QDBusConnection::sessionBus(), parent);
}

void chooseForCommandLine(QObject *context, std::function<void(Choice)> done, const QDBusConnection &sessionBus,
                          const QString &folder)
{
    // The folder is resolved before the probe, so the callback captures one fixed path; an empty
    // folder means the file keychain's default.
    const QString fileFolder = folder.isEmpty() ? KCFileUserKeychain::defaultFolder() : folder;
    KCBusNameProbe::probe(sessionBus, QStringLiteral("org.freedesktop.secrets"), context,
                          [sessionBus, fileFolder, done = std::move(done)](const KCBusNameProbe::Result &probed) {
                              Choice choice;
                              if (probed.reachable) {
                                  // Made without a parent: the caller owns it through the Choice's
                                  // unique_ptr.
                                  choice.keychain = std::make_unique<KCQtKeychain>(QLatin1String(Service), sessionBus);
                              } else {
                                  auto file = std::make_unique<KCFileUserKeychain>(QLatin1String(Service), fileFolder);
                                  choice.fileFallback = true;
                                  choice.reason = probed.reason;
                                  // The notice takes its path from the file keychain itself, so it
                                  // names the file actually used.
                                  choice.notice = QStringLiteral("No keyring is available (%1), so the password is kept "
                                                                 "unencrypted in %2, readable only by you.")
                                                      .arg(probed.reason, file->filePath());
                                  choice.keychain = std::move(file);
                              }
                              // done runs inside the probe's callback, on context's thread, and
                              // never from inside chooseForCommandLine.
                              done(std::move(choice));
                          });
}

} // namespace KCUserKeychainFactory
