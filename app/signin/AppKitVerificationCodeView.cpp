/*
 * Collects a six-digit code in a row of label cells that the widget fills itself from key presses
 * and pastes, with no text field. Every change to the input goes through refreshCells. Reaching
 * six characters hands the code to the validate closure, with a completion that calls validated.
 * _checking counts answers still due and keeps the progress indicator running until it drops to
 * zero. A rejected code starts a shake driven by _shakeTimer and empties the cells, while
 * setBorderColour and setRowOffset keep the shared colour and offset in step with the cells' style
 * sheets and layout margins.
 */
#include "AppKitVerificationCodeView.h"

#include "KCSignInStyle.h"
#include "KCWidgetAlertPresenter.h"
#include "ui_AppKitVerificationCodeView.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>

namespace {

constexpr int CellWidth = 32;
constexpr int CellHeight = 40;
constexpr int CellSpacing = 10;
constexpr int CellFontPixels = 22;
const QColor ShakeRed(0xe0, 0x1b, 0x24);

// Exactly six characters that read as a decimal integer: digits, after at most one leading
// sign.
bool isCode(const QString &text)
{
    // The size test comes first, so a sign counts toward the six: "+12345" passes, "+123456" does
    // not.
    if (text.size() != AppKitVerificationCodeView::numberOfCharacters)
        return false;
    const qsizetype start = text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-')) ? 1 : 0;
    if (start == text.size())
        return false;
    // Every character after the optional sign must be an ASCII digit; a second sign or a space
    // fails.
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace

AppKitVerificationCodeView::AppKitVerificationCodeView(const QString &email, Validate onValidate, std::function<void()> onResendCode,
                                                       std::function<void()> onContactSupport, std::function<void()> onCancel, QWidget *parent)
    : QWidget(parent)
    , _ui(std::make_unique<Ui::AppKitVerificationCodeView>())
    , _email(email)
    , _onValidate(std::move(onValidate))
    , _onResendCode(std::move(onResendCode))
    , _onContactSupport(std::move(onContactSupport))
    , _onCancel(std::move(onCancel))
{
    _ui->setupUi(this);
    // StrongFocus lets the widget itself take keyboard focus, since keyPressEvent is where every
    // digit arrives.
    setFocusPolicy(Qt::StrongFocus);
    KCSignInStyle::scaleFont(_ui->titleLabel, 1.35, false);
    QFont titleFont = _ui->titleLabel->font();
    titleFont.setWeight(QFont::Medium);
    _ui->titleLabel->setFont(titleFont);
    _ui->instructionLabel->setText(qtTrId("STR_2FA_CODE_VERIFICATION_INSTRUCTION_FMT").arg(email));
    _ui->instructionLabel->setMinimumWidth(340);

    _ui->codeStackView->setFixedHeight(CellHeight);
    _cellsLayout = new QHBoxLayout(_ui->codeStackView);
    _cellsLayout->setSpacing(CellSpacing);
    // Called before any cell exists so the layout starts with equal side margins of ShakeDistance,
    // the room the shake moves into.
    setRowOffset(0);
    QFont cellFont = font();
    cellFont.setPixelSize(CellFontPixels);
    for (int i = 0; i < numberOfCharacters; ++i) {
        auto *cell = new QLabel(_ui->codeStackView);
        cell->setObjectName(QStringLiteral("cell%1").arg(i));
        cell->setFixedSize(CellWidth, CellHeight);
        cell->setAlignment(Qt::AlignCenter);
        cell->setFont(cellFont);
        cell->setTextFormat(Qt::PlainText);
        _cellsLayout->addWidget(cell);
        _cells.append(cell);
    }
    // Stored as well as applied so cellBorderColour reports it before any shake.
    _borderColour = normalBorder();
    setBorderColour(_borderColour);
    KCSignInStyle::makeSecondary(_ui->titleLabel, palette());
    KCSignInStyle::makeSecondary(_ui->instructionLabel, palette());

    // Step 1 runs at once from shake(); each timeout then runs the next step, about 83 ms apart.
    _shakeTimer.setInterval(ShakeStepMilliseconds);
    connect(&_shakeTimer, &QTimer::timeout, this, &AppKitVerificationCodeView::shakeStep);
    connect(_ui->noCodeButton, &QPushButton::clicked, this, &AppKitVerificationCodeView::didTapNoCode);
    connect(_ui->cancelButton, &QPushButton::clicked, this, &AppKitVerificationCodeView::didTapCancel);
}

AppKitVerificationCodeView::~AppKitVerificationCodeView() = default;

bool AppKitVerificationCodeView::isChecking() const
{
    return _checking > 0;
}

QString AppKitVerificationCodeView::cellText(int index) const
{
    // An index outside the row gives an empty string rather than failing.
    return index >= 0 && index < _cells.size() ? _cells.at(index)->text() : QString();
}

// All cells share one border colour, so the index is not used.
QColor AppKitVerificationCodeView::cellBorderColour(int) const
{
    return _borderColour;
}

QColor AppKitVerificationCodeView::normalBorder() const
{
    return KCSignInStyle::isDark(palette()) ? QColor(0x62, 0xa0, 0xea) : QColor(0x1c, 0x71, 0xd8);
}

void AppKitVerificationCodeView::setBorderColour(const QColor &colour)
{
    _borderColour = colour;
    const QString sheet = QStringLiteral("QLabel { border: 2px solid %1; border-radius: 5px; }").arg(colour.name());
    for (QLabel *cell : std::as_const(_cells))
        cell->setStyleSheet(sheet);
}

void AppKitVerificationCodeView::setRowOffset(int offset)
{
    // Both margins shift by the same amount in opposite directions, keeping their sum at twice
    // ShakeDistance: offset 10 gives margins 20 and 0, offset 0 gives 10 and 10.
    _rowOffset = offset;
    // The row keeps its width; its cells move inside it.
    _cellsLayout->setContentsMargins(ShakeDistance + offset, 0, ShakeDistance - offset, 0);
}

void AppKitVerificationCodeView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Focus is asked for through the event loop, after the show has finished; the QPointer makes
    // the queued call do nothing if the view is deleted first.
    QPointer<AppKitVerificationCodeView> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                self->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

void AppKitVerificationCodeView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        // A shake ends in the normal colour anyway.
        if (!isShaking())
            setBorderColour(normalBorder());
        // The secondary text colour derives from the palette, so it is applied again on every
        // palette change.
        KCSignInStyle::makeSecondary(_ui->titleLabel, palette());
        KCSignInStyle::makeSecondary(_ui->instructionLabel, palette());
    }
}

void AppKitVerificationCodeView::refreshCells()
{
    for (int i = 0; i < _cells.size(); ++i)
        _cells.at(i)->setText(i < _input.size() ? QString(_input.at(i)) : QString());
}

void AppKitVerificationCodeView::keyPressEvent(QKeyEvent *event)
{
    // Ctrl+. counts as paste with or without the keypad flag, but only when Control is the sole
    // other modifier.
    if (event->matches(QKeySequence::Paste)
        || (event->key() == Qt::Key_Period && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier)) {
        paste();
        return;
    }
    // Backspace and Delete both remove the last digit, since the cells have no cursor to delete
    // forward from.
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
        if (!_input.isEmpty()) {
            _input.chop(1);
            refreshCells();
        }
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        if (_onCancel)
            _onCancel();
        return;
    }
    // Characters typed with a command modifier are shortcuts, not digits.
    const Qt::KeyboardModifiers commands = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    const QString text = event->text();
    // Keys that give no single character, or carry a command modifier, go to QWidget so they can
    // reach the parent.
    if (text.size() != 1 || (event->modifiers() & commands)) {
        QWidget::keyPressEvent(event);
        return;
    }
    const QChar c = text.at(0);
    // Any other single character, letters and signs included, is dropped; a sign gets in only
    // through a pasted code.
    if (c < QLatin1Char('0') || c > QLatin1Char('9'))
        return;
    _input.append(c);
    // A digit typed when six are already there is cut off at once, so the input never exceeds six.
    if (_input.size() > numberOfCharacters)
        _input.truncate(numberOfCharacters);
    refreshCells();
    checkCompleteness();
}

bool AppKitVerificationCodeView::pasteCode(const QString &text)
{
    // An invalid paste leaves the current input untouched.
    if (!isCode(text))
        return false;
    // The whole text replaces any partial input, sign included, and a check starts at once because
    // it is six long.
    _input = text;
    refreshCells();
    checkCompleteness();
    return true;
}

void AppKitVerificationCodeView::paste()
{
    pasteCode(QGuiApplication::clipboard()->text(QClipboard::Clipboard));
}

void AppKitVerificationCodeView::mouseReleaseEvent(QMouseEvent *event)
{
    // The X11 way to paste: the text last selected, with the middle button.
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        // supportsSelection is false where there is no primary selection, and then the middle
        // button falls through to QWidget.
        pasteCode(QGuiApplication::clipboard()->text(QClipboard::Selection));
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void AppKitVerificationCodeView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    QAction *pasteAction = menu.addAction(qtTrId("STR_PASTE"), this, &AppKitVerificationCodeView::paste);
    pasteAction->setShortcut(QKeySequence::Paste);
    // The action is greyed out unless the clipboard holds text that pasteCode would accept.
    pasteAction->setEnabled(isCode(QGuiApplication::clipboard()->text(QClipboard::Clipboard)));
    menu.exec(event->globalPos());
}

void AppKitVerificationCodeView::checkCompleteness()
{
    // Fewer than six characters, or no validate closure, means no check.
    if (_input.size() != numberOfCharacters || !_onValidate)
        return;
    // Incremented before the closure runs, so an answer given synchronously still finds the count
    // above zero.
    ++_checking;
    _ui->progressIndicator->startAnimation();
    QPointer<AppKitVerificationCodeView> self(this);
    // The completion holds only a QPointer, so an answer arriving after the view is gone is
    // ignored.
    _onValidate(_input, [self](bool success) {
        if (self)
            self->validated(success);
    });
}

void AppKitVerificationCodeView::validated(bool success)
{
    // Clamped at zero so an extra answer cannot drive the count negative; with two checks pending,
    // the indicator stops only at the second answer.
    _checking = std::max(0, _checking - 1);
    if (_checking == 0)
        _ui->progressIndicator->stopAnimation();
    // On success the digits stay shown; what follows is up to the closure's owner.
    if (success)
        return;
    shake();
    _input.clear();
    refreshCells();
}

void AppKitVerificationCodeView::shake()
{
    // Resetting the step restarts a shake already running instead of continuing it.
    _shakeStep = 0;
    shakeStep();
    _shakeTimer.start();
}

// Three steps red, moving right, left, right; a fourth puts the row back, blue again.
void AppKitVerificationCodeView::shakeStep()
{
    // From rest the offset goes 10, 0, 10, then back to 0 at the fourth step, where the timer
    // stops and the normal colour returns.
    ++_shakeStep;
    switch (_shakeStep) {
    case 1:
        setBorderColour(ShakeRed);
        setRowOffset(_rowOffset + ShakeDistance);
        break;
    case 2:
        setRowOffset(_rowOffset - ShakeDistance);
        break;
    case 3:
        setRowOffset(_rowOffset + ShakeDistance);
        break;
    default:
        _shakeTimer.stop();
        setBorderColour(normalBorder());
        setRowOffset(0);
        break;
    }
}

void AppKitVerificationCodeView::didTapNoCode()
{
    // The order of the buttons sets the indices the callback sees: with support, 0 is resend, 1
    // support and 2 cancel; without it, 0 is resend and 1 cancel.
    QStringList buttons{qtTrId("STR_RESEND_CODE")};
    if (_onContactSupport)
        buttons.append(qtTrId("STR_CONTACT_SUPPORT"));
    buttons.append(qtTrId("STR_CANCEL"));
    QPointer<AppKitVerificationCodeView> self(this);
    // Captured by value so that index 1 reads as cancel when no support closure was given; the
    // cancel index does nothing.
    const bool offersSupport = bool(_onContactSupport);
    // A sheet on this window; the presenter itself keeps nothing once the box is up.
    KCWidgetAlertPresenter(window()).present({KCAlertPresenter::Style::Informational, qtTrId("STR_CODE_OPTIONS_TITLE"), QString(), buttons},
                    [self, offersSupport](int button) {
                        if (!self)
                            return;
                        if (button == 0)
                            self->didTapResend();
                        else if (button == 1 && offersSupport)
                            self->didTapContactSupport();
                    });
}

void AppKitVerificationCodeView::didTapResend()
{
    // The cells are emptied before a new code is asked for, so no digits of the old one stay
    // behind.
    _input.clear();
    refreshCells();
    if (_onResendCode)
        _onResendCode();
}

void AppKitVerificationCodeView::didTapContactSupport()
{
    if (_onContactSupport)
        _onContactSupport();
}

void AppKitVerificationCodeView::didTapCancel()
{
    if (_onCancel)
        _onCancel();
}
