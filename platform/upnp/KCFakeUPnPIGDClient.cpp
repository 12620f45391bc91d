/*
 * Scripted gateway for tests. discover hands out a FakeDeviceList, and its validIGD hands out a
 * FakeSession. Both keep a reference back to the client, whose script, mapping table, call log and
 * live counters they read and change. Their constructors raise the live counters and their
 * destructors lower them, so anything not released shows as a nonzero count. The client must
 * outlive every list and session it hands out.
 */
#include "KCFakeUPnPIGDClient.h"

#include "KCIPv4Address.h"

namespace {

// Given, in place of success, by a delete or lookup of a mapping that is not in the table.
constexpr int kNoSuchEntryInArray = 714;

QString portCall(const char *action, const QByteArray &protocol, uint16_t port)
{
    // Produces entries such as "AddPortMapping TCP 12345". The port goes in through a second arg
    // call because the first takes only strings.
    return QStringLiteral("%1 %2 %3").arg(QLatin1String(action), QString::fromLatin1(protocol)).arg(port);
}

class FakeSession final : public KCUPnPIGDSession {
public:
    explicit FakeSession(KCFakeUPnPIGDClient &client) : m_client(client) { ++m_client.liveSessions; }
    ~FakeSession() override { --m_client.liveSessions; }

    QByteArray rootDescriptionURL() const override { return m_client.script.rootDescriptionURL; }
    QByteArray serviceType() const override { return m_client.script.serviceType; }
    QByteArray lanAddress() const override { return m_client.script.lanAddress; }
    QByteArray wanAddress() const override { return m_client.script.wanAddress; }

    int addPortMapping(uint16_t externalPort, uint16_t internalPort, const QByteArray &internalClient,
        const QByteArray &description, const QByteArray &protocol, const QByteArray &leaseDuration) override
    {
        m_client.calls.append(portCall("AddPortMapping", protocol, externalPort));
        // Replies are used up in order, one list per protocol. operator[] creates an empty list
        // for a protocol with no script, and an empty list answers 0.
        QList<int> &replies = m_client.script.addReplies[protocol];
        const int reply = replies.isEmpty() ? 0 : replies.takeFirst();
        // Only an accepted add enters the table. Adding the same port and protocol again
        // overwrites the entry.
        if (reply == 0)
            m_client.mappings.insert({externalPort, protocol}, {internalPort, internalClient, description, leaseDuration});
        return reply;
    }

    int deletePortMapping(uint16_t externalPort, const QByteArray &protocol) override
    {
        m_client.calls.append(portCall("DeletePortMapping", protocol, externalPort));
        return m_client.mappings.remove({externalPort, protocol}) ? 0 : kNoSuchEntryInArray;
    }

    int getExternalIPAddress(QByteArray &address) override
    {
        m_client.calls.append(QStringLiteral("GetExternalIPAddress"));
        // When the scripted result is a failure, the address is cleared instead of taken from the
        // script.
        address = m_client.script.externalIPResult == 0 ? m_client.script.externalIPAddress : QByteArray();
        return m_client.script.externalIPResult;
    }

    int getSpecificPortMappingEntry(uint16_t externalPort, const QByteArray &protocol) override
    {
        m_client.calls.append(portCall("GetSpecificPortMappingEntry", protocol, externalPort));
        return m_client.mappings.contains({externalPort, protocol}) ? 0 : kNoSuchEntryInArray;
    }

    std::optional<QByteArray> fetchRootDescription() override
    {
        m_client.calls.append(QStringLiteral("fetchRootDescription"));
        return m_client.script.rootDescription;
    }

private:
    KCFakeUPnPIGDClient &m_client;
};

class FakeDeviceList final : public KCUPnPDeviceList {
public:
    explicit FakeDeviceList(KCFakeUPnPIGDClient &client) : m_client(client) { ++m_client.liveDeviceLists; }
    ~FakeDeviceList() override { --m_client.liveDeviceLists; }

    KCUPnPValidIGD validIGD() override
    {
        m_client.calls.append(QStringLiteral("validIGD"));
        const int result = m_client.script.validIGDResult;
        // NoIGD gives an empty result with no session. Any other value, including a disconnected
        // or unknown device, comes with a session.
        if (result == KCUPnPValidIGD::NoIGD)
            return {};
        return {result, std::make_unique<FakeSession>(m_client)};
    }

private:
    KCFakeUPnPIGDClient &m_client;
};

} // namespace

KCUPnPDiscovery KCFakeUPnPIGDClient::discover(uint32_t gatewayAddress)
{
    calls.append(QStringLiteral("discover %1").arg(KCIPv4Address::toString(gatewayAddress)));
    KCUPnPDiscovery discovery;
    discovery.reportedError = script.discoveryReportsError;
    // With deviceAnswers false, devices stays null. reportedError is set apart from it, so a test
    // can script an error together with found devices.
    if (script.deviceAnswers)
        discovery.devices = std::make_unique<FakeDeviceList>(*this);
    return discovery;
}

QList<uint16_t> KCFakeUPnPIGDClient::addedPorts(const QByteArray &protocol) const
{
    QList<uint16_t> ports;
    // The ports are recovered from the call log. The trailing space keeps the protocol from
    // matching as the prefix of a longer one.
    const QString prefix = QStringLiteral("AddPortMapping %1 ").arg(QString::fromLatin1(protocol));
    for (const QString &call : calls) {
        if (call.startsWith(prefix))
            ports.append(uint16_t(call.sliced(prefix.size()).toUInt()));
    }
    return ports;
}
