/*
 * Builds the guide page from its form: a styled title, a 72×72 handset picture, and a user-guide
 * link aimed at the given page that opens it through the caller's opener rather than on its own.
 */
#include "ClientAppsViewController.h"

#include "FKImage.h"
#include "KCGuideStyle.h"
#include "ui_ClientAppsViewController.h"

#include <QEvent>

ClientAppsViewController::ClientAppsViewController(const QUrl &viewerAppsPage, std::function<bool(const QUrl &)> openUrl, QWidget *parent)
    : FKWelcomeGuideViewController(parent)
    , _ui(std::make_unique<Ui::ClientAppsViewController>())
{
    _ui->setupUi(this);
    KCGuideStyle::makeTitle(_ui->titleLabel);
    _ui->pictureLabel->setPixmap(KCGuideStyle::pixmap(FKImage::computerIcon(QStringLiteral("handset")), QSize(72, 72), this));
    _ui->userGuideLink->setURL(viewerAppsPage);
    _ui->userGuideLink->setUrlOpener(std::move(openUrl));
}

ClientAppsViewController::~ClientAppsViewController() = default;

void ClientAppsViewController::changeEvent(QEvent *event)
{
    FKWelcomeGuideViewController::changeEvent(event);
    // retranslateUi only resets the form's texts, so the picture and the link keep what the
    // constructor set.
    if (event->type() == QEvent::LanguageChange)
        _ui->retranslateUi(this);
}
