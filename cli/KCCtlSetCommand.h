#pragma once

#include "KCCtlCommand.h"

#include <QVariantMap>

// kovractl set ...: sends a settings change the command line already checked, then reads the
// daemon's settings back and shows those the change touched.
class KCCtlSetCommand final : public KCCtlCommand {
public:
    KCCtlSetCommand(KCCtlContext context, QVariantMap change);

protected:
    void start() override;

private:
    void showSettings();

    QVariantMap _change;
};
