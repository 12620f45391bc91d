/*
 * A label that acts as a link. Hover, keyboard focus, colour and enabled-state changes all end in
 * refresh(), which rewrites the underline, the active and inactive text colour, and the cursor. A
 * left-button release over the label, or Return, Enter or Space, ends in activate(), which opens
 * the URL through the replaceable opener and then emits clicked().
 */
#include "FKLinkLabel.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QMouseEvent>

FKLinkLabel::FKLinkLabel(QWidget *parent)
    : FKLinkLabel(QString(), parent)
{
}

FKLinkLabel::FKLinkLabel(const QString &text, QWidget *parent)
    : QLabel(parent)
    , m_urlOpener([](const QUrl &url) { return QDesktopServices::openUrl(url); })
{
    // Plain text, so any markup in the text is shown literally.
    setTextFormat(Qt::PlainText);
    // Focus comes only from tabbing, not from clicking, so a click never underlines the label
    // through focus.
    setFocusPolicy(Qt::TabFocus);
    setText(text);
    refresh();
}

void FKLinkLabel::setURL(const QUrl &url)
{
    m_url = url;
    // Only a valid URL gets a tooltip; an invalid or empty one clears it.
    setToolTip(url.isValid() ? url.toDisplayString() : QString());
    refresh();
}

void FKLinkLabel::setUrlString(const QString &urlString)
{
    setURL(QUrl(urlString));
}

QColor FKLinkLabel::color() const
{
    // A default-constructed QColor is invalid, and that is what stands for "no colour set".
    return m_color.isValid() ? m_color : palette().color(QPalette::Active, QPalette::Link);
}

void FKLinkLabel::setColor(const QColor &color)
{
    m_color = color;
    refresh();
}

void FKLinkLabel::setStringValue(const QString &text)
{
    setText(text);
    refresh();
}

void FKLinkLabel::refresh()
{
    updateAttributedString(m_hovered || m_keyboardFocus);
}

void FKLinkLabel::updateAttributedString(bool underline)
{
    QFont linkFont = font();
    // Tied to the enabled state, so a disabled label stays plain even while hovered or focused.
    linkFont.setUnderline(underline && isEnabled());
    setFont(linkFont);
    // The disabled colour group keeps the desktop's disabled text colour.
    QPalette linkPalette = palette();
    const QColor link = color();
    linkPalette.setColor(QPalette::Active, QPalette::WindowText, link);
    linkPalette.setColor(QPalette::Inactive, QPalette::WindowText, link);
    setPalette(linkPalette);
    if (isEnabled())
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void FKLinkLabel::enterEvent(QEnterEvent *event)
{
    QLabel::enterEvent(event);
    m_hovered = true;
    refresh();
}

void FKLinkLabel::leaveEvent(QEvent *event)
{
    QLabel::leaveEvent(event);
    m_hovered = false;
    refresh();
}

// Focus that came from the keyboard shows; focus a window gives its first widget as it opens
// does not.
void FKLinkLabel::focusInEvent(QFocusEvent *event)
{
    QLabel::focusInEvent(event);
    const Qt::FocusReason reason = event->reason();
    m_keyboardFocus = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
    refresh();
}

void FKLinkLabel::focusOutEvent(QFocusEvent *event)
{
    QLabel::focusOutEvent(event);
    m_keyboardFocus = false;
    refresh();
}

// A link follows on release over it, as buttons do: pressing and moving away cancels.
void FKLinkLabel::mousePressEvent(QMouseEvent *event)
{
    // Accepting the press makes the release come to this label; a disabled label or another button
    // leaves the press unaccepted.
    m_pressed = isEnabled() && event->button() == Qt::LeftButton;
    event->setAccepted(m_pressed);
}

void FKLinkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // All three must hold: a press recorded here, the left button, and a release point inside the
    // label. Pressing and then releasing outside clears the press without acting.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->setAccepted(click);
    if (click)
        activate();
}

void FKLinkLabel::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        activate();
        event->accept();
        break;
    default:
        QLabel::keyPressEvent(event);
    }
}

void FKLinkLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    // Keeps the underline and cursor in step when the label is enabled or disabled.
    if (event->type() == QEvent::EnabledChange)
        refresh();
}

void FKLinkLabel::activate()
{
    if (!isEnabled())
        return;
    // clicked() is emitted even without a valid URL, so the owner can handle the label like a
    // button.
    if (m_url.isValid() && m_urlOpener)
        m_urlOpener(m_url);
    Q_EMIT clicked();
}
