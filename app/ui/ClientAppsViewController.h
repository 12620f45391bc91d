#pragma once

#include "FKWelcomeGuideViewController.h"

#include <memory>

namespace Ui {
class ClientAppsViewController;
}

#include <QUrl>

#include <functional>

// The guide's page about the viewer apps that reach this computer from elsewhere, with a link
// to the user guide's page about them.
class ClientAppsViewController final : public FKWelcomeGuideViewController {
    Q_OBJECT
public:
    // The link opens the page with the opener.
    ClientAppsViewController(const QUrl &viewerAppsPage, std::function<bool(const QUrl &)> openUrl, QWidget *parent = nullptr);
    ~ClientAppsViewController() override;

protected:
    void changeEvent(QEvent *event) override;

private:
    std::unique_ptr<Ui::ClientAppsViewController> _ui;
};
