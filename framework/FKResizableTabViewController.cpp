#include "FKResizableTabViewController.h"

#include <QShowEvent>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>

FKResizableTabViewController::FKResizableTabViewController(QWidget *parent)
    : QTabWidget(parent)
{
    connect(this, &QTabWidget::currentChanged, this, &FKResizableTabViewController::tabSelected);
}

QString FKResizableTabViewController::capitalisedWords(const QString &text)
{
    QString result = text;
    bool wordStart = true;
    for (QChar &c : result) {
        if (c.isSpace()) {
            wordStart = true;
        } else if (wordStart) {
            c = c.toUpper();
            wordStart = false;
        }
    }
    return result;
}

void FKResizableTabViewController::tabInserted(int index)
{
    QTabWidget::tabInserted(index);
    const QString identifier = widget(index) ? widget(index)->objectName() : QString();
    if (identifier.isEmpty())
        return;
    const QByteArray key = identifier.toUtf8();
    const QString label = qtTrId(key.constData());
    // qtTrId answers with the key itself when no translation has it.
    if (label != identifier)
        setTabText(index, label);
}

void FKResizableTabViewController::showEvent(QShowEvent *event)
{
    QTabWidget::showEvent(event);
    if (!event->spontaneous())
        updateSize(currentIndex());
}

void FKResizableTabViewController::tabSelected(int index)
{
    QWidget *page = widget(index);
    if (!page || page->objectName().isEmpty())
        return;
    if (!m_originalSizes.contains(page->objectName()))
        m_originalSizes.insert(page->objectName(), page->sizeHint().expandedTo(page->minimumSizeHint()));
    updateSize(index);
}

void FKResizableTabViewController::updateSize(int index)
{
    QWidget *page = widget(index);
    if (!page || page->objectName().isEmpty())
        return;
    const auto recorded = m_originalSizes.constFind(page->objectName());
    if (recorded == m_originalSizes.cend())
        return;
    window()->setWindowTitle(capitalisedWords(tabText(index).remove(QLatin1Char('&'))));

    // Only the selected page counts towards the tabs' size, so the window can also shrink.
    for (int i = 0; i < count(); ++i) {
        const QSizePolicy::Policy policy = i == index ? QSizePolicy::Preferred : QSizePolicy::Ignored;
        widget(i)->setSizePolicy(policy, policy);
    }
    // What the tabs add around a page (the tab bar and the frame), measured as the tabs lay their
    // pages out, so the page gets its size exactly.
    QStyleOptionTabWidgetFrame option;
    initStyleOption(&option);
    const QSize around = size() - style()->subElementRect(QStyle::SE_TabWidgetTabContents, &option, this).size();
    const QSize tabs = around + *recorded;
    QWidget *target = window();
    // Resizing keeps the top-left corner, so the top edge stays in place.
    if (target == this)
        resize(tabs);
    else
        target->resize(target->size() + tabs - size());
}
