#include "KCPrivateSystemBus.h"

#include "KCTestUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace {

QString currentUserName()
{
    return QString::number(::geteuid());
}

} // namespace

KCPrivateSystemBus::KCPrivateSystemBus(QStringList policyFiles)
    : KCPrivateBus("DBUS_SYSTEM_BUS_ADDRESS")
    , m_policyFiles(std::move(policyFiles))
{
}

QString KCPrivateSystemBus::daemonPolicy()
{
    return QDir(KCTest::buildDir()).filePath(QStringLiteral("packaging/dbus-1/system.d/com.fendrel.kovra.connect.conf"));
}

QString KCPrivateSystemBus::fakeProgram(const QString &name)
{
    return QDir(KCTest::buildDir()).filePath(QStringLiteral("tests/fakes/") + name);
}

std::optional<KCTestUser> KCPrivateSystemBus::testUser()
{
    return KCTestUser::named(QStringLiteral("nobody"));
}

std::optional<KCTestUser> KCPrivateSystemBus::secondTestUser()
{
    return KCTestUser::named(QStringLiteral("daemon"));
}

bool KCPrivateSystemBus::writeConfiguration(const QString &folder, const QString &listenAddress, QString *configFile,
                                            QString *error)
{
    // Programs run as the test users must reach the socket inside the folder.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                      | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                      | QFileDevice::ExeOther);
    const QString busTemplate = readTemplate(QStringLiteral("kc-private-system-bus.conf.in"));
    const QString peersTemplate = readTemplate(QStringLiteral("kc-test-peers.conf.in"));
    if (busTemplate.isEmpty() || peersTemplate.isEmpty()) {
        *error = QStringLiteral("the bus configuration templates are missing under %1").arg(KCTest::sourceDir());
        return false;
    }

    // Users in the configuration are numeric ids, which also covers a test user without a name.
    QStringList users{QStringLiteral("0"), currentUserName()};
    for (const auto &user : {testUser(), secondTestUser()}) {
        if (user)
            users.append(QString::number(user->uid));
    }
    users.removeDuplicates();
    QString connecting;
    for (const QString &user : std::as_const(users))
        connecting += QStringLiteral("    <allow user=\"%1\"/>\n").arg(user);

    const QDir dir(folder);
    const QString peersFile = dir.filePath(QStringLiteral("test-peers.conf"));
    QString includes;
    for (const QString &policy : std::as_const(m_policyFiles)) {
        if (!QFileInfo::exists(policy)) {
            *error = QStringLiteral("no policy file at %1").arg(policy);
            return false;
        }
        includes += QStringLiteral("  <include>%1</include>\n").arg(QFileInfo(policy).absoluteFilePath());
    }
    includes += QStringLiteral("  <include>%1</include>\n").arg(peersFile);

    QString busText = busTemplate;
    busText.replace(QStringLiteral("@LISTEN_ADDRESS@"), listenAddress);
    busText.replace(QStringLiteral("@CONNECTING_USERS@"), connecting);
    busText.replace(QStringLiteral("@INCLUDES@"), includes);
    QString peersText = peersTemplate;
    peersText.replace(QStringLiteral("@TEST_USER@"), currentUserName());

    *configFile = dir.filePath(QStringLiteral("bus.conf"));
    if (!writeFile(*configFile, busText) || !writeFile(peersFile, peersText)) {
        *error = QStringLiteral("could not write the bus configuration in %1").arg(folder);
        return false;
    }
    return true;
}

std::unique_ptr<KCChildProcess> KCPrivateSystemBus::startFake(const QString &name, const QStringList &arguments,
                                                              const std::optional<KCTestUser> &user)
{
    std::unique_ptr<KCChildProcess> fake = startProgram(fakeProgram(name), arguments, user);
    // Every fake prints "ready" once it owns its name.
    if (!fake || !fake->waitForLine(QStringLiteral("ready")))
        return nullptr;
    return fake;
}
