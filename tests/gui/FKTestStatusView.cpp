/*
 * Both views set up the same generated form, so FKTestMisnamedView's content belongs to a form
 * other than the one its nibName() returns.
 */
#include "FKTestStatusView.h"

#include "ui_FKTestStatusView.h"

FKTestStatusView::FKTestStatusView(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::FKTestStatusView>())
{
    m_ui->setupUi(this);
}

FKTestStatusView::~FKTestStatusView() = default;

FKTestMisnamedView::FKTestMisnamedView(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::FKTestStatusView>())
{
    m_ui->setupUi(this);
}

FKTestMisnamedView::~FKTestMisnamedView() = default;
