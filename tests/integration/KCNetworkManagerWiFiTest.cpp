/*
 * Checks that KCSystemNetworkDescription reports the Wi-Fi interface a fake NetworkManager offers
 * on a private bus. SetUp starts the bus and builds a KCFakeNetworkManager on it that is not yet
 * serving. Each test first arranges devices and networks on the fake, then calls serve(), and then
 * makes a description on the same bus. It reads the result either through refresh(), which waits
 * for the description's callback, or by waiting for wifiInterfaceChanged.
 */
#include "KCFakeNetworkManager.h"
#include "KCPrivateSessionBus.h"
#include "KCSystemNetworkDescription.h"

#include <QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

// gtest prints an interface in a failed EXPECT_EQ with this, as name, network and radio state: an
// unconnected wlan0 with its radio off prints "wlan0 -  - OFF".
static void PrintTo(const KCWiFiInterface &wifi, std::ostream *os)
{
    *os << wifi.name.toStdString() << " - " << wifi.networkName.toStdString() << " - " << (wifi.powerOn ? "ON" : "OFF");
}

namespace {

// NetworkManager lives on the system bus; any bus of the test's own serves for the client, which
// is handed the connection.
class KCNetworkManagerWiFiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here stops gtest from running the test body.
        ASSERT_TRUE(m_bus.start()) << m_bus.error().toStdString();
        // Replaced per case in DescribesTheFirstWiFiDevice; the other tests arrange this one
        // before calling serve().
        m_manager = std::make_unique<KCFakeNetworkManager>(m_bus.connect());
    }

    // Asks afresh and waits for the answer.
    static void refresh(KCNetworkDescription &description)
    {
        // Captured by reference below; the callback only flips it, and qWaitFor runs the event
        // loop so that callback can be delivered.
        bool done = false;
        description.refresh([&] { done = true; });
        // A failed assertion here only leaves this helper; the calling test goes on to its
        // expectations.
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
    }

    KCPrivateSessionBus m_bus;
    std::unique_ptr<KCFakeNetworkManager> m_manager;
};

TEST_F(KCNetworkManagerWiFiTest, WithoutNetworkManagerThereIsNoWiFiInterface)
{
    // Nothing was served, so no NetworkManager answers on the bus; the description must report no
    // interface and the name "N/A".
    KCSystemNetworkDescription description(QStringLiteral("/nonexistent"), m_bus.connect());
    refresh(description);
    EXPECT_EQ(description.currentWiFiInterface(), std::nullopt);
    EXPECT_EQ(description.currentWiFiInterfaceName(), QStringLiteral("N/A"));
}

TEST_F(KCNetworkManagerWiFiTest, DescribesTheFirstWiFiDevice)
{
    // Each case arranges a fresh fake and names the interface the description must report, or
    // none.
    const struct Case {
        const char *name;
        std::function<void(KCFakeNetworkManager &)> arrange;
        std::optional<KCWiFiInterface> expected;
    } cases[] = {
        {"no devices", [](KCFakeNetworkManager &) {}, std::nullopt},
        {"wired only", [](KCFakeNetworkManager &m) { m.addDevice(QStringLiteral("enp3s0"), KCFakeNetworkManager::Ethernet); },
         std::nullopt},
        {"connected Wi-Fi behind a wired device",
         [](KCFakeNetworkManager &m) {
             m.addDevice(QStringLiteral("enp3s0"), KCFakeNetworkManager::Ethernet);
             // wlp2s0 is the first Wi-Fi device added, so it wins over wlx00c0 and the wired
             // enp3s0 is passed over; the non-ASCII network name must come back unchanged.
             m.setNetwork(m.addDevice(QStringLiteral("wlp2s0"), KCFakeNetworkManager::WiFi), QStringLiteral("Home ✓"));
             m.setNetwork(m.addDevice(QStringLiteral("wlx00c0"), KCFakeNetworkManager::WiFi), QStringLiteral("Other"));
         },
         KCWiFiInterface{QStringLiteral("wlp2s0"), QStringLiteral("Home ✓"), true}},
        {"Wi-Fi not connected", [](KCFakeNetworkManager &m) { m.addDevice(QStringLiteral("wlan0"), KCFakeNetworkManager::WiFi); },
         KCWiFiInterface{QStringLiteral("wlan0"), QString(), true}},
        {"radio switched off in hardware",
         [](KCFakeNetworkManager &m) {
             m.addDevice(QStringLiteral("wlan0"), KCFakeNetworkManager::WiFi);
             // The device is still there, so an interface is reported, but with powerOn false.
             m.setWirelessHardwareEnabled(false);
         },
         KCWiFiInterface{QStringLiteral("wlan0"), QString(), false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new fake per case, so devices from an earlier case never carry over; assigning
        // destroys the previous one.
        m_manager = std::make_unique<KCFakeNetworkManager>(m_bus.connect());
        c.arrange(*m_manager);
        // Serving after arranging means the description sees the finished setup on its first look.
        ASSERT_TRUE(m_manager->serve());
        KCSystemNetworkDescription description(QStringLiteral("/nonexistent"), m_bus.connect());
        refresh(description);
        EXPECT_EQ(description.currentWiFiInterface(), c.expected);
    }
}

TEST_F(KCNetworkManagerWiFiTest, FollowsChangesNetworkManagerReports)
{
    const int wifi = m_manager->addDevice(QStringLiteral("wlp2s0"), KCFakeNetworkManager::WiFi);
    m_manager->setNetwork(wifi, QStringLiteral("Home"));
    ASSERT_TRUE(m_manager->serve());
    KCSystemNetworkDescription description(QStringLiteral("/nonexistent"), m_bus.connect());
    // No refresh is called: the spy catches the first signal the description sends on its own.
    QSignalSpy changed(&description, &KCNetworkDescription::wifiInterfaceChanged);
    ASSERT_TRUE(changed.wait(20000));
    EXPECT_EQ(description.currentWiFiInterface(), (KCWiFiInterface{QStringLiteral("wlp2s0"), QStringLiteral("Home"), true}));

    // The steps run in order and each builds on the state the previous one left. After "device
    // removed", wlx00c0 is the only Wi-Fi device, and it is found again once NetworkManager is
    // served anew.
    const struct Step {
        const char *name;
        std::function<void()> change;
        std::optional<KCWiFiInterface> expected;
    } steps[] = {
        {"radio off", [&] { m_manager->setWirelessEnabled(false); },
         KCWiFiInterface{QStringLiteral("wlp2s0"), QStringLiteral("Home"), false}},
        {"radio on", [&] { m_manager->setWirelessEnabled(true); },
         KCWiFiInterface{QStringLiteral("wlp2s0"), QStringLiteral("Home"), true}},
        {"another network", [&] { m_manager->setNetwork(wifi, QStringLiteral("Café")); },
         KCWiFiInterface{QStringLiteral("wlp2s0"), QStringLiteral("Café"), true}},
        {"disconnected", [&] { m_manager->setNetwork(wifi, QString()); },
         KCWiFiInterface{QStringLiteral("wlp2s0"), QString(), true}},
        {"device removed", [&] { m_manager->removeDevice(wifi); }, std::nullopt},
        {"a dongle plugged in", [&] { m_manager->addDevice(QStringLiteral("wlx00c0"), KCFakeNetworkManager::WiFi); },
         KCWiFiInterface{QStringLiteral("wlx00c0"), QString(), true}},
        {"NetworkManager stopped", [&] { m_manager->stop(); }, std::nullopt},
        {"NetworkManager started again", [&] { ASSERT_TRUE(m_manager->serve()); },
         KCWiFiInterface{QStringLiteral("wlx00c0"), QString(), true}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        // Cleared so that a signal left from an earlier step cannot satisfy this step's wait.
        changed.clear();
        step.change();
        // Any number of signals may arrive; at least one is enough before the state is compared.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !changed.isEmpty(); }, 20000));
        EXPECT_EQ(description.currentWiFiInterface(), step.expected);
    }
}

// Access points report their strength every few seconds; that is no reason to ask again.
TEST_F(KCNetworkManagerWiFiTest, SignalStrengthChangesAskNothing)
{
    const int wifi = m_manager->addDevice(QStringLiteral("wlp2s0"), KCFakeNetworkManager::WiFi);
    m_manager->setNetwork(wifi, QStringLiteral("Home"));
    ASSERT_TRUE(m_manager->serve());
    KCSystemNetworkDescription description(QStringLiteral("/nonexistent"), m_bus.connect());
    refresh(description);
    // The count after the initial refresh, against which the later change is measured.
    const int listings = m_manager->deviceListings();

    // Five changes, with strengths 10, 20, 30, 40 and 50.
    for (uchar strength = 10; strength < 60; strength += 10)
        m_manager->changeStrength(wifi, strength);
    // A change that matters, sent after the strength changes, is seen after them.
    QSignalSpy changed(&description, &KCNetworkDescription::wifiInterfaceChanged);
    m_manager->setWirelessEnabled(false);
    ASSERT_TRUE(changed.wait(20000));
    // Exactly one more listing: the radio change caused one, and the five strength changes caused
    // none.
    EXPECT_EQ(m_manager->deviceListings(), listings + 1);
}

} // namespace
