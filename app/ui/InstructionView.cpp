/*
 * Builds one instruction step from the designer form: a bold title, a secondary subtitle, and a
 * fixed square tile that holds the icon tinted in the palette's highlight colour. The constructor
 * sets up the layout once. refresh() fills in the translated texts and the tinted picture, and it
 * runs again on each language or palette change so the step follows the current locale and theme.
 */
#include "InstructionView.h"

#include "KCGuideStyle.h"
#include "ui_InstructionView.h"

#include <QEvent>

InstructionView::InstructionView(const char *title, const char *subtitle, const QString &icon, QWidget *parent)
    : QWidget(parent)
    , _ui(std::make_unique<Ui::InstructionView>())
    , _title(title)
    , _subtitle(subtitle)
    , _icon(icon)
{
    _ui->setupUi(this);
    QFont bold = _ui->titleLabel->font();
    bold.setBold(true);
    _ui->titleLabel->setFont(bold);
    KCGuideStyle::makeSecondary(_ui->subtitleLabel);
    // The tile is the icon plus padding on each side: 20 + 2 × 8 = 36 pixels square.
    const int tile = iconSize + 2 * tilePadding;
    _ui->iconTile->setFixedSize(tile, tile);
    // The tile in the colours of controls and of separators, so it suits light and dark themes.
    _ui->iconTile->setStyleSheet(
        QStringLiteral("QLabel { background-color: palette(base); border: 1px solid palette(mid); border-radius: 8px; }"));
    refresh();
}

InstructionView::~InstructionView() = default;

QString InstructionView::title() const
{
    // This is the translated text as shown, not the key held in _title.
    return _ui->titleLabel->text();
}

QString InstructionView::subtitle() const
{
    return _ui->subtitleLabel->text();
}

void InstructionView::refresh()
{
    _ui->titleLabel->setText(qtTrId(_title));
    _ui->subtitleLabel->setText(qtTrId(_subtitle));
    const QColor accent = palette().color(QPalette::Highlight);
    _ui->iconTile->setPixmap(KCGuideStyle::tinted(_icon, QSize(iconSize, iconSize), accent, this));
}

void InstructionView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        refresh();
}
