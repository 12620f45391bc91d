#pragma once

#include "FKExport.h"

#include <QMap>
#include <QSize>
#include <QTabWidget>

// Tabs whose window takes the size of the selected tab, as a preferences window does: each tab's
// page keeps the size it asked for when it was first selected, the window is resized so the page
// has that size again whenever its tab is selected, and the window's top edge stays where it is.
// The window's title is the selected tab's label with each word capitalised.
//
// A page's object name is its tab's identifier: a translation under that key becomes the tab's
// label (a page without one keeps the label it was given).
class FK_EXPORT FKResizableTabViewController : public QTabWidget {
    Q_OBJECT
public:
    explicit FKResizableTabViewController(QWidget *parent = nullptr);

    // Identifier -> the size recorded for that tab's page.
    QMap<QString, QSize> originalSizes() const { return m_originalSizes; }

    // "network settings" -> "Network Settings"; letters after the first of each word stay as they
    // are, so "VNC" stays "VNC".
    static QString capitalisedWords(const QString &text);

protected:
    void tabInserted(int index) override;
    void showEvent(QShowEvent *event) override;

private:
    void tabSelected(int index);
    void updateSize(int index);

    QMap<QString, QSize> m_originalSizes;
};
