#pragma once

#include "FKExport.h"

#include <QAction>

// A menu entry that stands for a link: it carries the URL; opening it is its owner's action.
class FK_EXPORT FKLinkMenuItem : public QAction {
    Q_OBJECT
    Q_PROPERTY(QString URL READ URL WRITE setURL)
public:
    explicit FKLinkMenuItem(QObject *parent = nullptr);
    FKLinkMenuItem(const QString &text, const QString &url, QObject *parent = nullptr);

    QString URL() const { return m_url; }
    void setURL(const QString &url) { m_url = url; }

private:
    QString m_url;
};
