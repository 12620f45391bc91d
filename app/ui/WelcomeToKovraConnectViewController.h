#pragma once

#include "FKWelcomeGuideViewController.h"

#include <memory>

namespace Ui {
class WelcomeToKovraConnectViewController;
}

// The first page of the welcome guide: what Kovra Connect does, with the picture of this
// computer.
class WelcomeToKovraConnectViewController final : public FKWelcomeGuideViewController {
    Q_OBJECT
public:
    explicit WelcomeToKovraConnectViewController(QWidget *parent = nullptr);
    ~WelcomeToKovraConnectViewController() override;

protected:
    void changeEvent(QEvent *event) override;

private:
    std::unique_ptr<Ui::WelcomeToKovraConnectViewController> _ui;
};
