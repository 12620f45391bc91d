/*
 * Builds the guide's last page from its form. It styles the title and shows the "enabled-large"
 * picture at 64 by 64 pixels, and re-translates the form's texts when the language changes.
 */
#include "ThankYouViewController.h"

#include "KCGuideStyle.h"
#include "ui_ThankYouViewController.h"

#include <QEvent>

ThankYouViewController::ThankYouViewController(QWidget *parent)
    : FKWelcomeGuideViewController(parent)
    , _ui(std::make_unique<Ui::ThankYouViewController>())
{
    _ui->setupUi(this);
    KCGuideStyle::makeTitle(_ui->titleLabel);
    _ui->pictureLabel->setPixmap(KCGuideStyle::pixmap(KCGuideStyle::image(QStringLiteral("enabled-large")), QSize(64, 64), this));
}

ThankYouViewController::~ThankYouViewController() = default;

void ThankYouViewController::changeEvent(QEvent *event)
{
    FKWelcomeGuideViewController::changeEvent(event);
    // Only the form's texts are redone here; the picture set in the constructor stays as it is.
    if (event->type() == QEvent::LanguageChange)
        _ui->retranslateUi(this);
}
