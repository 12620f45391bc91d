// The application object's status dictionary, as the client reads it and as it is pushed to the
// client after every change.

#include "KCDaemonApplicationMain.h"

#include "KCIPv4Address.h"

QVariantMap KCDaemonApplicationMain::status()
{
    if (_kcServices.empty()) {
        // With no services there is nothing to report per account, so the port-mapping entry
        // carries the no-accounts marker in place of _portMappingStatus, and the account, port,
        // address and backend maps are left out entirely.
        return {
            {KCDaemonStatusPortMapping, KCDaemonStatusNoAccounts},
            {KCDaemonStatusSettings, _settings->allSettings()},
            {KCDaemonSettingsUUID, _settings->UUID()},
        };
    }

    QVariantMap mappedPorts;
    QVariantMap customAddresses;
    QVariantMap backends;
    QVariantMap accounts;
    // Walks _accountStatus, not _kcServices, so every account with a status is listed. In
    // automatic mode an account without a service or mapper gets port 0 and no backend. In the
    // other mode an account without a service is left out of the port, address and backend maps.
    for (auto it = _accountStatus.cbegin(); it != _accountStatus.cend(); ++it) {
        const QString &account = it.key();
        accounts.insert(account, it.value());
        const auto found = _kcServices.find(account);
        if (isAutomaticMode()) {
            const KCDaemonPortMapper *mapper = found != _kcServices.end() ? found->second.portMapper() : nullptr;
            mappedPorts.insert(account, qint64(mapper ? mapper->externalPort() : 0));
            if (mapper)
                backends.insert(account, mapper->portMappingBackendName());
        } else if (found != _kcServices.end()) {
            mappedPorts.insert(account, _settings->customPort());
            customAddresses.insert(account, _settings->customAddress());
            backends.insert(account, KCDaemonMappingBackendManual);
        }
    }

    // firstService() is reached only after the empty check above. A missing mapper gives address 0
    // to the conversion.
    const KCDaemonPortMapper *firstMapper = firstService()->portMapper();
    QVariantMap result{
        {KCDaemonStatusPortMapping, _portMappingStatus},
        {KCDaemonStatusSettings, _settings->allSettings()},
        {KCDaemonStatusAccounts, accounts},
        {KCDaemonStatusLastMappingStatus, _lastMappingStatus},
        {KCDaemonStatusExternalIPAddress, KCIPv4Address::toString(firstMapper ? firstMapper->externalAddress() : 0)},
        {KCDaemonStatusCustomAddresses, customAddresses},
        {KCDaemonStatusMappedPorts, mappedPorts},
        {KCDaemonStatusMappingBackends, backends},
        {KCDaemonSettingsUUID, _settings->UUID()},
    };

    // Reading the diagnostics may change the router details kept in the settings. The settings
    // entry is therefore written again after the update, replacing the copy taken when the map was
    // built.
    const QVariantMap diagnostics = firstMapper ? firstMapper->upnpIGDDiscoveryDiagnostics() : QVariantMap();
    if (!diagnostics.isEmpty()) {
        updateRouterInfoFromUPNPIGDDiscoveryDiagnostics(diagnostics);
        result.insert(KCDaemonStatusUPNPIGDDiscoveryDiagnostics, diagnostics);
        // The description may have changed just now.
        result.insert(KCDaemonStatusSettings, _settings->allSettings());
    }
    return result;
}

void KCDaemonApplicationMain::sendStatusToClient()
{
    _environment.client->portMappingStatusChanged(status());
}
