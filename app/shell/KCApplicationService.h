#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

// One application per session: the first start owns the application's name on the session bus
// and serves org.freedesktop.Application there; a later start hands its URLs to it (or only asks
// it to come forward) and ends.
class KCApplicationService final : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    static constexpr char ServiceName[] = "com.fendrel.Kovra-Connect";
    static constexpr char ObjectPath[] = "/com/fendrel/Kovra_Connect";
    static constexpr char Interface[] = "org.freedesktop.Application";

    struct Handlers {
        // Activate: the user opened the application again (platform data as received).
        std::function<void(const QVariantMap &platformData)> activate;
        std::function<void(const QStringList &urls, const QVariantMap &platformData)> open;
        // Answers whether the action is known.
        std::function<bool(const QString &action, const QVariantMap &platformData)> activateAction;
    };

    explicit KCApplicationService(Handlers handlers, const QDBusConnection &bus = QDBusConnection::sessionBus(),
                                  QObject *parent = nullptr);
    ~KCApplicationService() override;

    enum class Registration { Owned, AlreadyRunning, NoBus };
    // Serves the interface and asks for the name (not queued: whoever asks first owns it).
    Registration registerService();
    // Gives the name up (before this instance makes way for a new one), and stops serving.
    void releaseService();
    bool ownsService() const { return _owned; }

    // The second start's side: hands the URLs (or, with none, an activation) to the instance that
    // owns the name, with the activation token and startup id of this start's environment. Waits
    // for the answer (the second start has nothing else to do); false, with the reason, when it
    // went unanswered.
    static bool handOver(const QStringList &urls, const QDBusConnection &bus, QString *error);
    // The platform data of this start: "activation-token" from XDG_ACTIVATION_TOKEN,
    // "desktop-startup-id" from DESKTOP_STARTUP_ID, when set.
    static QVariantMap platformDataFromEnvironment();

public Q_SLOTS:
    void Activate(const QVariantMap &platform_data);
    void Open(const QStringList &uris, const QVariantMap &platform_data);
    void ActivateAction(const QString &action_name, const QVariantList &parameter, const QVariantMap &platform_data);

private:
    Handlers _handlers;
    QDBusConnection _bus;
    bool _registered = false;
    bool _owned = false;
};
