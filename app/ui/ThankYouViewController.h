#pragma once

#include "FKWelcomeGuideViewController.h"

#include <memory>

namespace Ui {
class ThankYouViewController;
}

// The last page of the welcome guide: where Kovra Connect lives from now on.
class ThankYouViewController final : public FKWelcomeGuideViewController {
    Q_OBJECT
public:
    explicit ThankYouViewController(QWidget *parent = nullptr);
    ~ThankYouViewController() override;

protected:
    void changeEvent(QEvent *event) override;

private:
    std::unique_ptr<Ui::ThankYouViewController> _ui;
};
