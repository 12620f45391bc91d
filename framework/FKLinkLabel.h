#pragma once

#include "FKExport.h"

#include <QColor>
#include <QLabel>
#include <QUrl>

#include <functional>

// A text that works as a link: drawn in the link colour, underlined while the pointer is over it
// (or while the keyboard has moved the focus to it), with the pointing-hand cursor. A click (or Return or
// Space) opens its URL, if it has one, and then emits clicked(). A disabled label is drawn in the
// disabled text colour, never underlined, and ignores clicks. Its text is plain text, never
// markup.
class FK_EXPORT FKLinkLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QUrl URL READ URL WRITE setURL)
    Q_PROPERTY(QString urlString READ urlString WRITE setUrlString)
    Q_PROPERTY(QColor color READ color WRITE setColor)
public:
    // How a URL is opened; QDesktopServices::openUrl unless a test gives another.
    using UrlOpener = std::function<bool(const QUrl &)>;

    explicit FKLinkLabel(QWidget *parent = nullptr);
    explicit FKLinkLabel(const QString &text, QWidget *parent = nullptr);

    QUrl URL() const { return m_url; }
    void setURL(const QUrl &url);
    // The URL as text; setting it parses the text into the URL.
    QString urlString() const { return m_url.toString(); }
    void setUrlString(const QString &urlString);
    // The link colour; the desktop's link colour unless one is set.
    QColor color() const;
    void setColor(const QColor &color);
    void setStringValue(const QString &text);

    bool isUnderlined() const { return font().underline(); }
    void setUrlOpener(UrlOpener opener) { m_urlOpener = std::move(opener); }

Q_SIGNALS:
    void clicked();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateAttributedString(bool underline);
    void refresh();
    void activate();

    QUrl m_url;
    QColor m_color;
    UrlOpener m_urlOpener;
    bool m_hovered = false;
    bool m_keyboardFocus = false;
    bool m_pressed = false;
};
