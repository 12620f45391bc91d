/*
 * Plays the login manager on D-Bus for tests: the manager object at Path, session and user objects
 * under it, and an extra test interface through which tests add sessions and trigger power events.
 * handleMessage routes each call by interface and path. Inhibit hands the caller the write end of
 * a pipe and watches the read end, so closing it counts as releasing the lock. Suspend and
 * PowerOff start a transition: they signal PrepareForSleep or PrepareForShutdown and hold the
 * test's reply until every delay lock for that event is released or the deadline passes. The
 * shared state is _sessions, _inhibitors and the single _transition; events are printed on
 * standard output.
 */
#include "KCFakeLogind.h"

#include "KCFakeBusPeer.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QSocketNotifier>
#include <QTimer>
#include <QVariantList>

#include <fcntl.h>
#include <unistd.h>

namespace {
const QString Path = QStringLiteral("/org/freedesktop/login1");
const QString ManagerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString SessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString UserInterface = QStringLiteral("org.freedesktop.login1.User");
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// The interface through which tests drive the fake; its calls are answered only at Path.
const QString TestInterface = QStringLiteral("com.fendrel.kovra.connect.test.FakeLogind");
} // namespace

// Every reply and signal goes out on this connection.
KCFakeLogind::KCFakeLogind(QDBusConnection bus)
    : _bus(std::move(bus))
{
}

KCFakeLogind::~KCFakeLogind()
{
    // Closes the read ends of locks not yet released; released ones were closed in lockClosed.
    for (const auto &inhibitor : _inhibitors) {
        if (inhibitor->open())
            ::close(inhibitor->readEnd);
    }
}

QString KCFakeLogind::introspect(const QString &) const
{
    // Answers introspection with no data, so clients must call members by name.
    return {};
}

bool KCFakeLogind::handleMessage(const QDBusMessage &message, const QDBusConnection &)
{
    // Checked before the path test because session and user objects live below Path; the manager
    // and test interfaces answer only at Path itself.
    if (message.interface() == PropertiesInterface)
        return handleProperties(message);
    if (message.path() != Path)
        return false;
    if (message.interface() == ManagerInterface)
        return handleManager(message);
    if (message.interface() == TestInterface)
        return handleTest(message);
    return false;
}

void KCFakeLogind::reply(const QDBusMessage &call, const QVariant &value)
{
    _bus.send(call.createReply(value));
}

void KCFakeLogind::fail(const QDBusMessage &call, const QString &name, const QString &text)
{
    _bus.send(call.createErrorReply(name, text));
}

// logind's object-path escaping: anything but letters and digits, and a leading digit, as _XX.
QString KCFakeLogind::sessionPath(const QString &id)
{
    // Escapes byte by byte over UTF-8: "c2" stays "c2", "1" becomes "_31" because of the leading
    // digit, and "a-b" becomes "a_2db".
    QString label;
    const QByteArray bytes = id.toUtf8();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9' && i > 0);
        label += plain ? QString(QLatin1Char(c)) : QStringLiteral("_%1").arg(uchar(c), 2, 16, QLatin1Char('0'));
    }
    return Path + QStringLiteral("/session/") + label;
}

QString KCFakeLogind::userPath(uint uid)
{
    // The uid is written in decimal after an underscore: uid 1000 gives ".../user/_1000".
    return Path + QStringLiteral("/user/_%1").arg(uid);
}

const KCFakeLogind::Session *KCFakeLogind::sessionAt(const QString &path) const
{
    // Linear search; with duplicate IDs the first session added wins.
    for (const Session &session : _sessions) {
        if (sessionPath(session.id) == path)
            return &session;
    }
    return nullptr;
}

std::optional<uint> KCFakeLogind::userAt(const QString &path) const
{
    // A user object exists only while some session carries that uid.
    for (const Session &session : _sessions) {
        if (userPath(session.uid) == path)
            return session.uid;
    }
    return std::nullopt;
}

bool KCFakeLogind::handleManager(const QDBusMessage &message)
{
    const QString member = message.member();
    const QVariantList arguments = message.arguments();
    // Each branch matches the signature before reading arguments, so arguments.at never reaches
    // past the list.
    if (member == QLatin1String("Inhibit") && message.signature() == QLatin1String("ssss")) {
        inhibit(message);
        return true;
    }
    if (member == QLatin1String("GetSession") && message.signature() == QLatin1String("s")) {
        for (const Session &session : _sessions) {
            if (session.id == arguments.at(0).toString()) {
                reply(message, QVariant::fromValue(QDBusObjectPath(sessionPath(session.id))));
                return true;
            }
        }
        fail(message, QStringLiteral("org.freedesktop.login1.NoSuchSession"), QStringLiteral("No session"));
        return true;
    }
    if (member == QLatin1String("GetSessionByPID") && message.signature() == QLatin1String("u")) {
        uint pid = arguments.at(0).toUInt();
        // PID 0 means the caller itself; its PID is asked of the bus daemon.
        if (pid == 0)
            pid = _bus.interface()->servicePid(message.service()).value();
        for (const Session &session : _sessions) {
            if (session.leaderPid == pid) {
                reply(message, QVariant::fromValue(QDBusObjectPath(sessionPath(session.id))));
                return true;
            }
        }
        fail(message, QStringLiteral("org.freedesktop.login1.NoSessionForPID"),
             QStringLiteral("PID %1 does not belong to any known session").arg(pid));
        return true;
    }
    if (member == QLatin1String("GetUser") && message.signature() == QLatin1String("u")) {
        const uint uid = arguments.at(0).toUInt();
        // Users are known only through sessions, so the lookup goes through the escaped user path.
        if (userAt(userPath(uid))) {
            reply(message, QVariant::fromValue(QDBusObjectPath(userPath(uid))));
            return true;
        }
        fail(message, QStringLiteral("org.freedesktop.login1.NoSuchUser"), QStringLiteral("No user %1 known").arg(uid));
        return true;
    }
    return false;
}

bool KCFakeLogind::handleProperties(const QDBusMessage &message)
{
    QVariantMap properties;
    QString interface;
    // The object path decides which object's properties are served; any other path is left
    // unhandled.
    if (const Session *session = sessionAt(message.path())) {
        interface = SessionInterface;
        properties = {{QStringLiteral("Id"), session->id}, {QStringLiteral("Active"), session->active}};
    } else if (const std::optional<uint> uid = userAt(message.path())) {
        interface = UserInterface;
        QString display;
        // Display is the first session of this uid in the order sessions were added, sent as an
        // (so) structure of ID and path.
        for (const Session &candidate : _sessions) {
            if (candidate.uid == *uid) {
                display = candidate.id;
                break;
            }
        }
        QDBusArgument pair;
        pair.beginStructure();
        pair << display << QDBusObjectPath(sessionPath(display));
        pair.endStructure();
        properties = {{QStringLiteral("UID"), *uid}, {QStringLiteral("Display"), QVariant::fromValue(pair)}};
    } else {
        return false;
    }
    const QVariantList arguments = message.arguments();
    if (message.member() == QLatin1String("GetAll") && message.signature() == QLatin1String("s")) {
        // GetAll for another interface answers an empty map, while Get for one answers an
        // UnknownProperty error.
        reply(message, arguments.at(0).toString() == interface ? properties : QVariantMap());
        return true;
    }
    if (message.member() == QLatin1String("Get") && message.signature() == QLatin1String("ss")) {
        if (arguments.at(0).toString() != interface || !properties.contains(arguments.at(1).toString())) {
            fail(message, QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"), QStringLiteral("No such property"));
            return true;
        }
        reply(message, QVariant::fromValue(QDBusVariant(properties.value(arguments.at(1).toString()))));
        return true;
    }
    return false;
}

bool KCFakeLogind::handleTest(const QDBusMessage &message)
{
    const QString member = message.member();
    const QVariantList arguments = message.arguments();
    // Lists every lock ever taken, including released ones, with open telling which still hold.
    if (member == QLatin1String("Inhibitors")) {
        QVariantList inhibitors;
        for (const auto &inhibitor : _inhibitors) {
            inhibitors.append(QVariantMap{{QStringLiteral("what"), inhibitor->what},
                                          {QStringLiteral("who"), inhibitor->who},
                                          {QStringLiteral("why"), inhibitor->why},
                                          {QStringLiteral("mode"), inhibitor->mode},
                                          {QStringLiteral("uid"), inhibitor->uid},
                                          {QStringLiteral("open"), inhibitor->open()}});
        }
        reply(message, QVariant(inhibitors));
        return true;
    }
    if (member == QLatin1String("Suspend")) {
        // Suspend and PowerOff reply only when the transition ends, with a map of the starting
        // delay-lock count and whether all were released.
        announce(message, QStringLiteral("PrepareForSleep"), QStringLiteral("sleep"));
        return true;
    }
    if (member == QLatin1String("PowerOff")) {
        announce(message, QStringLiteral("PrepareForShutdown"), QStringLiteral("shutdown"));
        return true;
    }
    if (member == QLatin1String("Resume")) {
        // Signals the end of sleep and replies at once, whether or not a transition is under way.
        QDBusMessage signal = QDBusMessage::createSignal(Path, ManagerInterface, QStringLiteral("PrepareForSleep"));
        signal << false;
        _bus.send(signal);
        _bus.send(message.createReply());
        return true;
    }
    if (member == QLatin1String("SetInhibitDelayMax") && message.signature() == QLatin1String("u")) {
        // Takes effect at the next announce; a running deadline keeps its time.
        _inhibitDelayMaxMs = static_cast<int>(arguments.at(0).toUInt());
        _bus.send(message.createReply());
        return true;
    }
    if (member == QLatin1String("AddSession") && message.signature() == QLatin1String("suub")) {
        // Arguments fill Session in its field order; duplicate IDs are accepted, and lookups take
        // the first.
        _sessions.push_back({arguments.at(0).toString(), arguments.at(1).toUInt(), arguments.at(2).toUInt(),
                             arguments.at(3).toBool()});
        _bus.send(message.createReply());
        return true;
    }
    if (member == QLatin1String("SetSessionActive") && message.signature() == QLatin1String("sb")) {
        for (Session &session : _sessions) {
            if (session.id != arguments.at(0).toString())
                continue;
            session.active = arguments.at(1).toBool();
            // The change signal goes out before the reply, so clients can see it before the test's
            // call returns; only the first session with the ID changes.
            QDBusMessage signal = QDBusMessage::createSignal(sessionPath(session.id), PropertiesInterface,
                                                             QStringLiteral("PropertiesChanged"));
            signal << SessionInterface << QVariantMap{{QStringLiteral("Active"), session.active}} << QStringList();
            _bus.send(signal);
            _bus.send(message.createReply());
            return true;
        }
        fail(message, QStringLiteral("org.freedesktop.login1.NoSuchSession"), QStringLiteral("No session"));
        return true;
    }
    return false;
}

void KCFakeLogind::inhibit(const QDBusMessage &message)
{
    const QVariantList arguments = message.arguments();
    auto inhibitor = std::make_unique<Inhibitor>();
    inhibitor->what = arguments.at(0).toString();
    inhibitor->who = arguments.at(1).toString();
    inhibitor->why = arguments.at(2).toString();
    inhibitor->mode = arguments.at(3).toString();
    // The holder's uid comes from the bus daemon; -1 records a failed lookup.
    const QDBusReply<uint> uid = _bus.interface()->serviceUid(message.service());
    inhibitor->uid = uid.isValid() ? qint64(uid.value()) : -1;

    int ends[2];
    // Non-blocking so the read in lockClosed returns at once when there is nothing to read.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        _bus.send(message.createErrorReply(QDBusError::Failed, QStringLiteral("no pipe")));
        return;
    }
    inhibitor->readEnd = ends[0];
    {
        // The reply carries its own copy of the write end; ours goes at once, so the read end sees
        // the end of the file exactly when the holder closes its copy.
        const QDBusUnixFileDescriptor writeEnd(ends[1]);
        ::close(ends[1]);
        _bus.send(message.createReply(QVariant::fromValue(writeEnd)));
    }
    // The Inhibitor stays at the same heap address after the unique_ptr moves into _inhibitors, so
    // the lambda's pointer remains valid.
    Inhibitor *raw = inhibitor.get();
    inhibitor->notifier = std::make_unique<QSocketNotifier>(ends[0], QSocketNotifier::Read);
    connect(inhibitor->notifier.get(), &QSocketNotifier::activated, this, [this, raw] { lockClosed(*raw); });
    // Prints e.g. "inhibit sleep delay NAME", which a test can wait for.
    kcFakePrintLine(QStringLiteral("inhibit %1 %2 %3").arg(raw->what, raw->mode, raw->who));
    _inhibitors.push_back(std::move(inhibitor));
}

void KCFakeLogind::lockClosed(Inhibitor &inhibitor)
{
    char byte;
    // A read of 0 means end of file, i.e. every copy of the write end is closed; data or no data
    // yet keeps the lock open.
    if (::read(inhibitor.readEnd, &byte, 1) != 0)
        return;
    // The notifier is turned off before the descriptor closes, and -1 then marks the lock
    // released.
    inhibitor.notifier->setEnabled(false);
    ::close(inhibitor.readEnd);
    inhibitor.readEnd = -1;
    kcFakePrintLine(QStringLiteral("released %1 %2 %3").arg(inhibitor.what, inhibitor.mode, inhibitor.who));
    proceedIfReleased();
}

int KCFakeLogind::openDelayLocks(const QString &what) const
{
    int count = 0;
    for (const auto &inhibitor : _inhibitors) {
        // Counts only open delay locks; what may list several events, so "sleep:shutdown" counts
        // for both, and block locks never count.
        if (inhibitor->open() && inhibitor->mode == QLatin1String("delay")
            && inhibitor->what.split(QLatin1Char(':')).contains(what))
            ++count;
    }
    return count;
}

void KCFakeLogind::announce(const QDBusMessage &call, const QString &signalName, const QString &what)
{
    // Only one transition at a time; a second Suspend or PowerOff fails while one waits.
    if (_transition) {
        _bus.send(call.createErrorReply(QDBusError::Failed, QStringLiteral("a transition is under way")));
        return;
    }
    call.setDelayedReply(true);
    _transition = std::make_unique<Transition>();
    _transition->call = call;
    _transition->what = what;
    // Counted once at the start, so locks taken later are not waited for.
    _transition->delayLocks = openDelayLocks(what);
    _transition->deadline = std::make_unique<QTimer>();
    _transition->deadline->setSingleShot(true);
    connect(_transition->deadline.get(), &QTimer::timeout, this, [this] { proceed(false); });
    // If delay locks remain open when this fires, the transition ends with released false.
    _transition->deadline->start(_inhibitDelayMaxMs);

    QDBusMessage signal = QDBusMessage::createSignal(Path, ManagerInterface, signalName);
    signal << true;
    _bus.send(signal);
    // Called after the signal is sent, so with no delay locks the signal still goes out before the
    // immediate reply.
    proceedIfReleased();
}

void KCFakeLogind::proceedIfReleased()
{
    if (_transition && openDelayLocks(_transition->what) == 0)
        proceed(true);
}

void KCFakeLogind::proceed(bool released)
{
    // Moving the transition out clears _transition for the next announce and destroys its deadline
    // timer when this returns.
    const std::unique_ptr<Transition> transition = std::move(_transition);
    _bus.send(transition->call.createReply(QVariant(QVariantMap{{QStringLiteral("delayLocks"), transition->delayLocks},
                                                                {QStringLiteral("released"), released}})));
}
