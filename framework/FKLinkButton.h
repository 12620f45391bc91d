#pragma once

#include "FKExport.h"

#include <QPushButton>

// A button that stands for a link: the pointing-hand cursor and the URL it is about. Opening the
// URL is its owner's action.
class FK_EXPORT FKLinkButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(QString URL READ URL WRITE setURL)
public:
    explicit FKLinkButton(QWidget *parent = nullptr);

    QString URL() const { return m_url; }
    void setURL(const QString &url) { m_url = url; }

private:
    QString m_url;
};
