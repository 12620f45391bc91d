/*
 * Gathers a support request (the user's address and description) and hands it to a mail client,
 * optionally with the report written to a folder the user alone can read. The setters fill in the
 * mailbox, report, report folder and mail client before the user can press Send. present() shows
 * the window and keeps a completion, which closeEvent runs once. send() checks the fields in turn,
 * writes the report when it is attached and calls compose, whose answer either closes the window
 * after emitting sent() or shows the reason. Every error goes to one label, which hides again at
 * the user's next edit.
 */
#include "FeedbackController.h"

#include "FKString.h"
#include "FeedbackReportGenerator.h"
#include "KCAppLog.h"
#include "KCMailClient.h"
#include "ui_FeedbackController.h"

#include <QCloseEvent>
#include <QDir>
#include <QPushButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSaveFile>

FeedbackController::FeedbackController(const QString &status, QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::FeedbackController>())
    , _status(status)
{
    ui->setupUi(this);
    // The window deletes itself once closed, so anything answering after a close must not reach it
    // through a raw pointer; send's callback uses a QPointer for this.
    setAttribute(Qt::WA_DeleteOnClose);
    // With AcceptRole the button box's accepted signal fires for this button, and being the
    // default lets Enter trigger it.
    _send = ui->buttonBox->addButton(qtTrId("SUPPORT_SEND_BUTTON"), QDialogButtonBox::AcceptRole);
    _send->setDefault(true);
    ui->errorLabel->hide();
    // A red that reads on light and dark windows alike.
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    ui->errorLabel->setStyleSheet(dark ? QStringLiteral("color: #ff7b72;") : QStringLiteral("color: #c9252d;"));
    // What was wrong is fixed by editing: the message goes with the first change.
    connect(ui->emailField, &QLineEdit::textEdited, ui->errorLabel, &QWidget::hide);
    connect(ui->descriptionField, &QPlainTextEdit::textChanged, ui->errorLabel, &QWidget::hide);
    // Stays disabled until setReport supplies a report, so the box cannot be ticked when there is
    // nothing to attach.
    ui->attachReportBox->setEnabled(false);
    ui->descriptionField->setMinimumSize(420, 140);
    // accepted only runs send, which leaves the window open; it closes only once the mail client
    // has taken the message, or when the user cancels.
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &FeedbackController::send);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QWidget::close);
}

FeedbackController::~FeedbackController() = default;

void FeedbackController::setReport(const std::optional<QString> &report)
{
    _report = report;
    ui->attachReportBox->setEnabled(report.has_value());
    // A report, when there is one, is attached unless the user unticks the box.
    ui->attachReportBox->setChecked(report.has_value());
}

void FeedbackController::setSenderAddress(const QString &address)
{
    ui->emailField->setText(address);
}

QString FeedbackController::senderAddress() const
{
    return ui->emailField->text().trimmed();
}

QString FeedbackController::description() const
{
    return ui->descriptionField->toPlainText().trimmed();
}

bool FeedbackController::attachesReport() const
{
    // Needs both a stored report and the ticked box; with no report the answer is false whatever
    // the box shows.
    return _report && ui->attachReportBox->isChecked();
}

QString FeedbackController::errorText() const
{
    // hide() keeps the label's text, so an old message counts only while it is visible.
    return ui->errorLabel->isHidden() ? QString() : ui->errorLabel->text();
}

// Focus goes to the first field still needing input: the address field when the address is empty,
// otherwise the description.
void FeedbackController::present(std::function<void()> completion)
{
    _completion = std::move(completion);
    show();
    raise();
    activateWindow();
    (senderAddress().isEmpty() ? static_cast<QWidget *>(ui->emailField) : ui->descriptionField)->setFocus();
}

void FeedbackController::showError(const QString &text)
{
    ui->errorLabel->setText(text);
    ui->errorLabel->show();
}

std::optional<QString> FeedbackController::writeReport(QString *error)
{
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(_reportFolder)) {
        *error = QStringLiteral("cannot create %1").arg(_reportFolder);
        return std::nullopt;
    }
    // Applied every time, so a folder that already existed is also limited to its owner.
    QFile::setPermissions(_reportFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The file name is fixed, so each report replaces the one before it.
    const QString path = QDir(_reportFolder).filePath(FeedbackReportGenerator::defaultDiagnosticsReportFilename());
    QSaveFile file(path);
    const QByteArray bytes = _report->toUtf8();
    // QSaveFile writes to a temporary file and renames it only on commit, so a failed or short
    // write leaves any earlier report untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = file.errorString();
        return std::nullopt;
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

// The checks run in order (address, description, mail client), and each failure shows one message
// and returns with what the user wrote left in place.
void FeedbackController::send()
{
    if (!FKString::isValidEmailAddress(senderAddress())) {
        showError(qtTrId("SUPPORT_ERROR_EMAIL"));
        ui->emailField->setFocus();
        return;
    }
    if (description().isEmpty()) {
        showError(qtTrId("SUPPORT_ERROR_DESCRIPTION"));
        ui->descriptionField->setFocus();
        return;
    }
    if (!_mail) {
        // The same message as a failed hand-over, with a dash standing in for the reason.
        showError(qtTrId("SUPPORT_ERROR_MAIL_CLIENT").arg(QStringLiteral("-"), _mailbox));
        return;
    }
    KCMailClient::Message message;
    message.to = _mailbox;
    message.subject = qtTrId("SUPPORT_MAIL_SUBJECT");
    message.body = qtTrId("SUPPORT_MAIL_BODY").arg(description(), senderAddress(), _status);
    if (attachesReport()) {
        QString error;
        const auto path = writeReport(&error);
        if (!path) {
            showError(qtTrId("SUPPORT_ERROR_REPORT").arg(error));
            return;
        }
        // Recorded before compose, so it names the file even when the hand-over later fails.
        _attachedPath = *path;
        message.attachment = *path;
    }
    // No second compose can start while one is pending; the callback enables the button again.
    _send->setEnabled(false);
    ui->errorLabel->hide();
    _mail->compose(message, [self = QPointer<FeedbackController>(this)](bool handedOver, const QString &reason) {
        if (!self)
            return;
        self->_send->setEnabled(true);
        if (!handedOver) {
            KC_APP_LOG(QStringLiteral("Support request not handed to the mail client: %1").arg(reason));
            self->showError(qtTrId("SUPPORT_ERROR_MAIL_CLIENT").arg(reason, self->_mailbox));
            return;
        }
        KC_APP_LOG(QStringLiteral("Support request handed to the mail client"));
        // Emitted before close(), so listeners see sent() before the completion runs.
        Q_EMIT self->sent();
        self->close();
    });
}

void FeedbackController::closeEvent(QCloseEvent *event)
{
    // std::exchange empties the member before the call, so a later close runs nothing; if present
    // was never called, nothing runs at all.
    if (auto completion = std::exchange(_completion, nullptr))
        completion();
    event->accept();
}
