#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// Hands a message to the user's mail client with xdg-email, which opens a new message ready to
// send: the address, subject, body and an attached file filled in. The mail client shows it; the
// user sends it. The answer says whether the hand-over worked (xdg-email ended with 0), else why
// not in words.
class KCMailClient final : public QObject {
    Q_OBJECT
public:
    // The program is xdg-email's name or path (tests give one of their own).
    explicit KCMailClient(QString program = QStringLiteral("xdg-email"), QObject *parent = nullptr);

    struct Message {
        QString to;
        QString subject;
        QString body;
        // An absolute path, or empty for no attachment.
        QString attachment;
    };
    using Done = std::function<void(bool handedOver, const QString &reason)>;
    // The arguments xdg-email is run with for the message.
    static QStringList arguments(const Message &message);
    // Answers later, on this object's thread; at most one hand-over runs at a time, a second one
    // while the first runs is answered at once with a refusal.
    void compose(const Message &message, Done done);
    bool isComposing() const { return m_running; }

private:
    QString m_program;
    bool m_running = false;
};
