#pragma once

#include "KCPrivateBus.h"

#include <gtest/gtest.h>
#include <QStringList>

#include <memory>
#include <optional>
#include <unistd.h>

// A private bus that stands in for the system bus: a system-like policy that includes the policy
// files the test names. While it runs, this process and the programs it starts see it as their
// system bus (DBUS_SYSTEM_BUS_ADDRESS). Root, the user running the test and the users of
// testUser() and secondTestUser() may connect.
class KCPrivateSystemBus final : public KCPrivateBus {
public:
    explicit KCPrivateSystemBus(QStringList policyFiles = {daemonPolicy()});

    // Starts one of the test's fake bus peers (tests/fakes) and waits until it owns its name;
    // nullptr when it did not come up.
    std::unique_ptr<KCChildProcess> startFake(const QString &name, const QStringList &arguments = {},
                                              const std::optional<KCTestUser> &user = std::nullopt);
    std::unique_ptr<KCChildProcess> startFakePolkit() { return startFake(QStringLiteral("kc_fake_polkit")); }
    std::unique_ptr<KCChildProcess> startFakeLogind() { return startFake(QStringLiteral("kc_fake_logind")); }

    // The D-Bus policy the daemon ships with, as the build made it.
    static QString daemonPolicy();
    static QString fakeProgram(const QString &name);
    // Other users the bus lets in, so tests can show what the policy and the daemon refuse them:
    // nobody and daemon, both present on every Debian system.
    static std::optional<KCTestUser> testUser();
    static std::optional<KCTestUser> secondTestUser();

protected:
    bool writeConfiguration(const QString &folder, const QString &listenAddress, QString *configFile,
                            QString *error) override;

private:
    QStringList m_policyFiles;
};

// Skips the current test unless it runs as root: only root may own the daemon's name and start
// callers under other user ids.
#define KC_REQUIRE_ROOT_FOR_BUS()                                                                                      \
    do {                                                                                                               \
        if (::geteuid() != 0)                                                                                          \
            GTEST_SKIP() << "needs root to own the daemon's bus name and run callers as other users; run the tests "   \
                            "as root to include it";                                                                   \
    } while (0)
