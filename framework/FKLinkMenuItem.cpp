/*
 * A QAction that holds a URL string, given at construction or later.
 */
#include "FKLinkMenuItem.h"

FKLinkMenuItem::FKLinkMenuItem(QObject *parent)
    : QAction(parent)
{
}

FKLinkMenuItem::FKLinkMenuItem(const QString &text, const QString &url, QObject *parent)
    : QAction(text, parent)
    , m_url(url)
{
}
