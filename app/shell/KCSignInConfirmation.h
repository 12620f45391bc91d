#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <memory>

namespace Ui {
class KCSignInConfirmationView;
}

// The small "Signed in as …" note that greets a fresh sign-in: a green check mark and the text,
// in a frameless popup just below (or above, at the bottom of the screen) the tray icon. It takes
// no focus and goes away when clicked. The application closes it after five seconds or when the
// menu opens.
class KCSignInConfirmationView final : public QWidget {
    Q_OBJECT
public:
    explicit KCSignInConfirmationView(const QString &text, QWidget *parent = nullptr);
    ~KCSignInConfirmationView() override;

    QString text() const;
    // Shows it next to the icon's rectangle (global coordinates), inside that screen.
    void showAt(const QRect &iconGeometry);

Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    std::unique_ptr<Ui::KCSignInConfirmationView> ui;
};
