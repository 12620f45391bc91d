#pragma once

#include <QString>

#include <memory>

// A network namespace of the test's own with only a loopback interface, so a daemon started in
// it cannot reach the machine's network. Removed when the object goes; namespaces that killed
// test processes left behind are removed when the next one is made.
class KCTestNetworkNamespace {
public:
    KCTestNetworkNamespace();
    ~KCTestNetworkNamespace();
    KCTestNetworkNamespace(const KCTestNetworkNamespace &) = delete;
    KCTestNetworkNamespace &operator=(const KCTestNetworkNamespace &) = delete;

    // The named namespace this process already runs in, one a test harness made (the router
    // lab's client), for programs the test starts beside it. It is left in place when the object
    // goes. Not ready when this process runs in the machine's own namespace or in one without a
    // name under /run/netns.
    static std::unique_ptr<KCTestNetworkNamespace> current();

    bool isReady() const { return m_ready; }
    QString name() const { return m_name; }
    QString error() const { return m_error; }

private:
    struct Adopted {};
    explicit KCTestNetworkNamespace(Adopted);

    QString m_name;
    QString m_error;
    bool m_ready = false;
    bool m_owned = true;
};
