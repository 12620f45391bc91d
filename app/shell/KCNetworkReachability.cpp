/*
 * Adapts Qt's QNetworkInformation to KCNetworkReachability. createForSystem loads a backend that
 * reports reachability and wraps its shared instance, or returns null when no such backend loads.
 * The wrapper turns Qt's several reachability levels into one boolean and re-emits
 * reachabilityChanged only when that boolean flips.
 */
#include "KCNetworkReachability.h"

#include <QNetworkInformation>

namespace {

// QNetworkInformation's view, which on Linux comes from NetworkManager.
class KCQtNetworkReachability final : public KCNetworkReachability {
public:
    explicit KCQtNetworkReachability(QNetworkInformation *information)
        : _information(information)
    {
        // Qt signals every change of level, for example Site to Online, but both count as
        // reachable here; comparing with _lastReported keeps such changes from reaching listeners.
        connect(information, &QNetworkInformation::reachabilityChanged, this, [this](QNetworkInformation::Reachability) {
            const bool reachable = isReachable();
            if (reachable != _lastReported) {
                _lastReported = reachable;
                Q_EMIT reachabilityChanged(reachable);
            }
        });
        // Taken after connecting, so the first change Qt reports is compared with the state at
        // construction rather than with the default of true.
        _lastReported = isReachable();
    }

    bool isReachable() const override
    {
        // Unknown (NetworkManager cannot tell) is not the same as no connection.
        return _information->reachability() != QNetworkInformation::Reachability::Disconnected;
    }

private:
    QNetworkInformation *_information;
    bool _lastReported = true;
};

} // namespace

std::unique_ptr<KCNetworkReachability> KCNetworkReachability::createForSystem()
{
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return nullptr;
    QNetworkInformation *information = QNetworkInformation::instance();
    if (!information)
        return nullptr;
    return std::make_unique<KCQtNetworkReachability>(information);
}
