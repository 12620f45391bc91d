/*
 * Builds the guide's first page from its form. It styles the title and shows a 96 by 96 picture of
 * this computer, picked from the machine model, and re-translates the form's texts when the
 * language changes.
 */
#include "WelcomeToKovraConnectViewController.h"

#include "FKImage.h"
#include "FKSystemInformation.h"
#include "KCGuideStyle.h"
#include "ui_WelcomeToKovraConnectViewController.h"

#include <QEvent>

WelcomeToKovraConnectViewController::WelcomeToKovraConnectViewController(QWidget *parent)
    : FKWelcomeGuideViewController(parent)
    , _ui(std::make_unique<Ui::WelcomeToKovraConnectViewController>())
{
    _ui->setupUi(this);
    KCGuideStyle::makeTitle(_ui->titleLabel);
    _ui->pictureLabel->setPixmap(KCGuideStyle::pixmap(FKImage::computerIcon(FKSystemInformation::machineModel()), QSize(96, 96), this));
}

WelcomeToKovraConnectViewController::~WelcomeToKovraConnectViewController() = default;

void WelcomeToKovraConnectViewController::changeEvent(QEvent *event)
{
    FKWelcomeGuideViewController::changeEvent(event);
    // The picture picked in the constructor is not redone; only the form's texts change.
    if (event->type() == QEvent::LanguageChange)
        _ui->retranslateUi(this);
}
