#pragma once

#include "KCMailClient.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QPushButton;

namespace Ui {
class FeedbackController;
}

// The support request window: the user's description and e-mail address and, if they agree, the
// support report attached. "Send" hands the message to their mail client (xdg-email), where
// they see it and send it; a mail client that cannot be reached is said so in the window, which
// stays open with what they wrote.
class FeedbackController final : public QWidget {
    Q_OBJECT
public:
    // status: what the request is about ("OK" when nothing in particular).
    explicit FeedbackController(const QString &status, QWidget *parent = nullptr);
    ~FeedbackController() override;

    void setDestinationMailbox(const QString &mailbox) { _mailbox = mailbox; }
    // The report as HTML; none: the request goes without one.
    void setReport(const std::optional<QString> &report);
    void setSenderAddress(const QString &address);
    // Where the attached report is written (a folder of the user's own); made when needed.
    void setReportFolder(const QString &folder) { _reportFolder = folder; }
    void setMailClient(KCMailClient *client) { _mail = client; }

    // Shows the window; completion runs once, when it closes, sent or not.
    void present(std::function<void()> completion);

    QString senderAddress() const;
    QString description() const;
    bool attachesReport() const;
    QString errorText() const;
    QPushButton *sendButton() const { return _send; }
    // The file of the last report handed to the mail client.
    QString attachedReportPath() const { return _attachedPath; }

Q_SIGNALS:
    // The mail client took the message.
    void sent();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void send();
    std::optional<QString> writeReport(QString *error);
    void showError(const QString &text);

    std::unique_ptr<Ui::FeedbackController> ui;
    QPushButton *_send = nullptr;
    QString _status;
    QString _mailbox;
    std::optional<QString> _report;
    QString _reportFolder;
    QString _attachedPath;
    QPointer<KCMailClient> _mail;
    std::function<void()> _completion;
};
