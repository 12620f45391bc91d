/*
 * Checks how established TCP connections on a local port are found, and the asynchronous port
 * probe. Hand-written lines in the /proc/net/tcp and tcp6 layout are first judged one at a time.
 * They are then read as whole tables from a fixture directory tree, whose root is passed in place
 * of the real filesystem root. The remaining tests use real loopback sockets. FKSystemInformation
 * answers its connection and listening checks synchronously, while FKPortProbe answers through a
 * callback run from the event loop, with each probe living as a child of a context object.
 */
#include "FKFixtureTree.h"
#include "FKPortProbe.h"
#include "FKSystemInformation.h"
#include "FKTcpConnections.h"
#include "KCFakeSystemInformationSources.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace {

// Column headers of the IPv4 and IPv6 tables; a header line must never count as a connection.
const QByteArray header
    = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
const QByteArray header6 = "  sl  local_address                         remote_address                        st tx_queue "
                           "rx_queue tr tm->when retrnsmt   uid  timeout inode\n";

// 5900 is 170C; 22 is 0016.
const QByteArray listeningVnc
    = "   0: 00000000:170C 00000000:0000 0A 00000000:00000000 00:00000000 00000000   118        0 20991 1 0000000000000000 100 0 0 10 0\n";
// Each fixture line has local address:port, remote address:port and st columns. The state is 0A in
// the listening line, 01 in the established ones and 06 in the closing one, so only 01 with local
// port 170C should match 5900.
const QByteArray viewerOnVnc
    = "   1: 1401A8C0:170C 0A01A8C0:C350 01 00000000:00000000 02:000A7D6B 00000000   118        0 31337 2 0000000000000000 20 4 29 10 -1\n";
// Here 170C is the remote port, and the local port is another one, so this outgoing connection
// must not count.
const QByteArray outgoingToVnc
    = "   2: 1401A8C0:C351 0A01A8C0:170C 01 00000000:00000000 02:000A7D6B 00000000  1000        0 31338 2 0000000000000000 20 4 29 10 -1\n";
const QByteArray closingOnVnc
    = "   3: 1401A8C0:170C 0A01A8C0:C352 06 00000000:00000000 03:00001234 00000000     0        0 0 3 0000000000000000\n";
// IPv6 lines carry 32 hex digits per address, but the port is still the four digits after the
// colon, so the same port check applies.
const QByteArray viewerOnVnc6
    = "   0: 0000000000000000FFFF00001401A8C0:170C 0000000000000000FFFF00000A01A8C0:D431 01 00000000:00000000 "
      "02:000A7D6B 00000000   118        0 41234 2 0000000000000000 20 4 29 10 -1\n";
const QByteArray sshSession6
    = "   1: 00000000000000000000000001000000:0016 00000000000000000000000001000000:E4A2 01 00000000:00000000 "
      "02:000A7D6B 00000000     0        0 41235 2 0000000000000000 20 4 29 10 -1\n";

} // namespace

TEST(FKTcpConnections, LinesOfTheSocketTables)
{
    struct Case {
        const char *what;
        QByteArray line;
        quint16 port;
        bool expected;
    };
    // Malformed lines must be refused rather than misread. A five-digit port, a non-hexadecimal
    // address digit, a seven-digit address, or a line missing its state or remote part all give
    // false.
    const QList<Case> cases = {
        {"an established viewer on the port", viewerOnVnc, 5900, true},
        {"the same connection, another port", viewerOnVnc, 5901, false},
        {"listening, not established", listeningVnc, 5900, false},
        {"our own connection to someone else's port", outgoingToVnc, 5900, false},
        {"closing", closingOnVnc, 5900, false},
        {"IPv6 (and IPv4 mapped into it)", viewerOnVnc6, 5900, true},
        {"IPv6 on another port", sshSession6, 22, true},
        {"the header", header, 5900, false},
        {"empty", QByteArray(), 5900, false},
        {"cut short", "   1: 1401A8C0:170C", 5900, false},
        {"no state", "   1: 1401A8C0:170C 0A01A8C0:C350\n", 5900, false},
        {"a port of five digits", "   1: 1401A8C0:0170C 0A01A8C0:C350 01 0\n", 5900, false},
        {"an address that is not hexadecimal", "   1: 1401A8G0:170C 0A01A8C0:C350 01 0\n", 5900, false},
        {"an address of the wrong length", "   1: 1401A8C:170C 0A01A8C0:C350 01 0\n", 5900, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FKTcpConnections::isEstablishedOnLocalPort(c.line, c.port), c.expected) << c.what;
}

TEST(FKTcpConnections, BothTablesAreRead)
{
    struct Case {
        const char *what;
        QByteArray tcp;
        QByteArray tcp6;
        bool expected;
    };
    const QList<Case> cases = {
        {"a viewer over IPv4", header + listeningVnc + outgoingToVnc + viewerOnVnc, header6, true},
        {"a viewer over IPv6", header + listeningVnc, header6 + sshSession6 + viewerOnVnc6, true},
        {"only listening", header + listeningVnc + outgoingToVnc + closingOnVnc, header6 + sshSession6, false},
    };
    for (const Case &c : cases) {
        FKFixtureTree tree;
        tree.write(QStringLiteral("proc/net/tcp"), c.tcp);
        tree.write(QStringLiteral("proc/net/tcp6"), c.tcp6);
        // Both tables are read under the given root, and a viewer found in either one is enough.
        EXPECT_EQ(FKTcpConnections::hasEstablishedConnectionOnLocalPort(tree.root(), 5900), c.expected) << c.what;
    }
    // A missing tcp6 file must not hide a viewer found in tcp, and with neither file present the
    // answer is false.
    FKFixtureTree onlyIPv4;
    onlyIPv4.write(QStringLiteral("proc/net/tcp"), header + viewerOnVnc);
    EXPECT_TRUE(FKTcpConnections::hasEstablishedConnectionOnLocalPort(onlyIPv4.root(), 5900)) << "a kernel without IPv6";
    FKFixtureTree nothing;
    EXPECT_FALSE(FKTcpConnections::hasEstablishedConnectionOnLocalPort(nothing.root(), 5900));
}

TEST(FKTcpConnections, ConnectionsOfThisMachine)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const quint16 port = server.serverPort();
    // The system picks the port. A listening socket alone is not an established connection.
    EXPECT_FALSE(FKSystemInformation::establishedConnectionOnPort(port)) << "listening only";

    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(client.waitForConnected(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.hasPendingConnections(); }, 5000));
    std::unique_ptr<QTcpSocket> accepted(server.nextPendingConnection());
    EXPECT_TRUE(FKSystemInformation::establishedConnectionOnPort(port));

    client.abort();
    accepted->abort();
    // After both aborts the entries leave the established state, which may take a moment, so the
    // check is polled.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !FKSystemInformation::establishedConnectionOnPort(port); }, 5000))
        << "no longer established once both ends are closed";
}

TEST(FKPortProbe, ListeningAndClosedPortsOfLoopback)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const quint16 open = server.serverPort();
    QTcpServer closedServer;
    ASSERT_TRUE(closedServer.listen(QHostAddress::LocalHost));
    const quint16 closed = closedServer.serverPort();
    // Listening and then closing yields a loopback port known to be free, so a connection to it is
    // refused.
    closedServer.close();

    EXPECT_TRUE(FKSystemInformation::isListeningOnPort(open));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(FKSystemInformation::isListeningOnPort(closed));
    // A refused loopback connection answers at once; the second is the probe's upper bound.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1500));

    QObject context;
    std::optional<bool> openAnswer;
    std::optional<bool> closedAnswer;
    // Each probe becomes a child of context, which is how the later tests find it. Once it has
    // answered it removes itself, leaving context without children.
    FKPortProbe::probe(open, &context, [&](bool listening) { openAnswer = listening; });
    FKPortProbe::probe(closed, &context, [&](bool listening) { closedAnswer = listening; });
    EXPECT_FALSE(openAnswer) << "the answer comes from the event loop, never from inside probe()";
    ASSERT_TRUE(QTest::qWaitFor([&] { return openAnswer && closedAnswer; }, 5000));
    EXPECT_TRUE(*openAnswer);
    EXPECT_FALSE(*closedAnswer);
    EXPECT_TRUE(QTest::qWaitFor([&] { return context.children().isEmpty(); }, 5000)) << "each probe frees itself";
}

TEST(FKPortProbe, NoAnswerAfterTheContextIsGone)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    int answers = 0;
    auto context = std::make_unique<QObject>();
    FKPortProbe::probe(server.serverPort(), context.get(), [&](bool) { ++answers; });
    ASSERT_EQ(context->children().size(), 1);
    const QPointer<QObject> probe = context->children().first();
    // Destroying the context deletes its child probe before the event loop runs, so no answer may
    // arrive even after events are processed.
    context.reset();
    EXPECT_TRUE(probe.isNull()) << "the probe, and with it its socket and timer, goes with its context";
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, 0);
}

TEST(FKPortProbe, ACompletionMayDestroyItsContext)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    auto *context = new QObject;
    QPointer<QObject> watch(context);
    std::optional<bool> answer;
    FKPortProbe::probe(server.serverPort(), context, [&](bool listening) {
        answer = listening;
        // The callback deletes the context and, with it, the probe that is calling it. The probe
        // must therefore not use itself after invoking the callback.
        delete context;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
    EXPECT_TRUE(*answer);
    EXPECT_TRUE(watch.isNull());
}
