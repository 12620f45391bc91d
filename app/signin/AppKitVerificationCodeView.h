#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class AppKitVerificationCodeView;
}
class QHBoxLayout;
class QLabel;

// Six cells for a two-factor code. Digits are typed straight into the view (no text field);
// Backspace takes the last one back, Escape gives up. A code can be pasted whole (the clipboard
// by Ctrl+V, Shift+Insert, Ctrl+. or the context menu; the selection by the middle button):
// exactly six characters that read as a decimal number, a leading "+" or "-" included. The
// sixth character starts a check through onValidate; a rejected code shakes the row, red, and
// empties it. It knows nothing of the service: it reports through its five closures.
class AppKitVerificationCodeView final : public QWidget {
    Q_OBJECT
public:
    using Validate = std::function<void(const QString &code, std::function<void(bool success)> completion)>;

    static constexpr int numberOfCharacters = 6;
    // A step of the shake, 1/12 s; the row moves this far at each step.
    static constexpr int ShakeStepMilliseconds = 1000 / 12;
    static constexpr int ShakeDistance = 10;

    AppKitVerificationCodeView(const QString &email, Validate onValidate, std::function<void()> onResendCode,
                               std::function<void()> onContactSupport, std::function<void()> onCancel, QWidget *parent = nullptr);
    ~AppKitVerificationCodeView() override;

    QString email() const { return _email; }
    QString input() const { return _input; }
    bool isChecking() const;
    bool isShaking() const { return _shakeTimer.isActive(); }
    // What the cells show, and how far the row stands from its place (for tests and screenshots).
    QString cellText(int index) const;
    QColor cellBorderColour(int index) const;
    int rowOffset() const { return _rowOffset; }

    // Pastes a code (the rules above); false when the text is not one.
    bool pasteCode(const QString &text);

public Q_SLOTS:
    void paste();
    void didTapNoCode();
    void didTapResend();
    void didTapContactSupport();
    void didTapCancel();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refreshCells();
    void checkCompleteness();
    void validated(bool success);
    void shake();
    void shakeStep();
    void setBorderColour(const QColor &colour);
    void setRowOffset(int offset);
    QColor normalBorder() const;

    std::unique_ptr<Ui::AppKitVerificationCodeView> _ui;
    QString _email;
    Validate _onValidate;
    std::function<void()> _onResendCode;
    std::function<void()> _onContactSupport;
    std::function<void()> _onCancel;
    QString _input;
    QList<QLabel *> _cells;
    QHBoxLayout *_cellsLayout = nullptr;
    QColor _borderColour;
    int _rowOffset = 0;
    QTimer _shakeTimer;
    int _shakeStep = 0;
    // Checks whose answer is still to come.
    int _checking = 0;
};
