/*
 * Sends calls on the given bus to the fake logind's test interface, which sits at the real
 * logind's bus name and object path. The setup calls block and report only whether a plain reply
 * came back. suspend and powerOff return at once with a pending call, which answerOf later waits
 * out.
 */
#include "KCFakeLogindControl.h"

#include "KCDBusValue.h"

#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {
QDBusMessage controlCall(const QString &member)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                                          QStringLiteral("com.fendrel.kovra.connect.test.FakeLogind"), member);
}
// Used both as the D-Bus timeout of the transition calls and as the time answerOf waits, so
// neither of the two gives up before the other.
constexpr int TransitionAnswerTimeoutMs = 60000;
} // namespace

KCFakeLogindControl::KCFakeLogindControl(QDBusConnection bus)
    : _bus(std::move(bus))
{
}

QVariantList KCFakeLogindControl::inhibitors()
{
    const QDBusMessage reply = _bus.call(controlCall(QStringLiteral("Inhibitors")));
    // An error reply and a reply without arguments both give an empty list.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return KCDBusValue::fromDBus(reply.arguments().first()).toList();
}

QDBusPendingCall KCFakeLogindControl::suspend()
{
    return _bus.asyncCall(controlCall(QStringLiteral("Suspend")), TransitionAnswerTimeoutMs);
}

QDBusPendingCall KCFakeLogindControl::powerOff()
{
    return _bus.asyncCall(controlCall(QStringLiteral("PowerOff")), TransitionAnswerTimeoutMs);
}

bool KCFakeLogindControl::resume()
{
    return _bus.call(controlCall(QStringLiteral("Resume"))).type() == QDBusMessage::ReplyMessage;
}

bool KCFakeLogindControl::setInhibitDelayMax(uint milliseconds)
{
    QDBusMessage call = controlCall(QStringLiteral("SetInhibitDelayMax"));
    call << milliseconds;
    return _bus.call(call).type() == QDBusMessage::ReplyMessage;
}

bool KCFakeLogindControl::addSession(const QString &id, uint uid, uint leaderPid, bool active)
{
    QDBusMessage call = controlCall(QStringLiteral("AddSession"));
    // The arguments are marshalled in this order, as D-Bus string, uint32, uint32 and boolean.
    call << id << uid << leaderPid << active;
    return _bus.call(call).type() == QDBusMessage::ReplyMessage;
}

bool KCFakeLogindControl::setSessionActive(const QString &id, bool active)
{
    QDBusMessage call = controlCall(QStringLiteral("SetSessionActive"));
    call << id << active;
    return _bus.call(call).type() == QDBusMessage::ReplyMessage;
}

QVariantMap KCFakeLogindControl::answerOf(QDBusPendingCall call)
{
    // EXPECT rather than ASSERT: a late or failed answer records a failure, but the test goes on
    // with whatever value the reply holds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return call.isFinished(); }, TransitionAnswerTimeoutMs));
    const QDBusPendingReply<QVariantMap> reply(call);
    EXPECT_FALSE(reply.isError()) << reply.error().message().toStdString();
    return reply.value();
}
