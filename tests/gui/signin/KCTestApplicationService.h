#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>

// The running application as the desktop reaches it on the session bus: the name
// com.fendrel.Kovra-Connect, org.freedesktop.Application at /com/fendrel/Kovra_Connect, whose
// Open hands the URLs on. The tests serve it until the shell's own single instance is there.
class KCTestApplicationService final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    static inline const QString Name = QStringLiteral("com.fendrel.Kovra-Connect");
    static inline const QString Path = QStringLiteral("/com/fendrel/Kovra_Connect");

    explicit KCTestApplicationService(std::function<void(const QList<QUrl> &urls)> opened, QObject *parent = nullptr);
    ~KCTestApplicationService() override;

    // Takes the name and serves the object; false when either failed.
    bool start(QDBusConnection connection = QDBusConnection::sessionBus());

public Q_SLOTS:
    void Activate(const QVariantMap &platformData);
    void Open(const QStringList &uris, const QVariantMap &platformData);
    void ActivateAction(const QString &name, const QVariantList &parameters, const QVariantMap &platformData);

private:
    std::function<void(const QList<QUrl> &)> _opened;
    QDBusConnection _connection{QString()};
};
