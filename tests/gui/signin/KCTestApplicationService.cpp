/*
 * Serves org.freedesktop.Application on a D-Bus connection so the desktop can deliver URLs to the
 * test process. start registers the object at Path and then takes Name. Only Open does anything:
 * it converts the strings to URLs and passes them to the callback given at construction. The
 * destructor releases both registrations if the connection is still up.
 */
#include "KCTestApplicationService.h"

KCTestApplicationService::KCTestApplicationService(std::function<void(const QList<QUrl> &)> opened, QObject *parent)
    : QObject(parent)
    , _opened(std::move(opened))
{
}

KCTestApplicationService::~KCTestApplicationService()
{
    // The default connection has an empty name and is not connected, so an object that was never
    // started releases nothing.
    if (_connection.isConnected()) {
        _connection.unregisterObject(Path);
        _connection.unregisterService(Name);
    }
}

bool KCTestApplicationService::start(QDBusConnection connection)
{
    _connection = connection;
    // The object is registered before the name is taken. If the object registration fails, &&
    // stops there and the name is never claimed.
    return _connection.registerObject(Path, this, QDBusConnection::ExportAllSlots) && _connection.registerService(Name);
}

// Activation without URLs is accepted and ignored.
void KCTestApplicationService::Activate(const QVariantMap &) {}

void KCTestApplicationService::Open(const QStringList &uris, const QVariantMap &)
{
    // platformData is ignored. Each string becomes a QUrl in the same order.
    QList<QUrl> urls;
    for (const QString &uri : uris)
        urls.append(QUrl(uri));
    _opened(urls);
}

void KCTestApplicationService::ActivateAction(const QString &, const QVariantList &, const QVariantMap &) {}
