#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class FKTestStatusView;
}

// A view made from the form named after it.
class FKTestStatusView : public QWidget {
    Q_OBJECT
public:
    explicit FKTestStatusView(QWidget *parent = nullptr);
    ~FKTestStatusView() override;

private:
    std::unique_ptr<Ui::FKTestStatusView> m_ui;
};

// A view that names no form.
class FKTestFormlessView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    static QString nibName() { return {}; }
};

// A view whose form is named after another class than the one it sets up.
class FKTestMisnamedView : public QWidget {
    Q_OBJECT
public:
    explicit FKTestMisnamedView(QWidget *parent = nullptr);
    ~FKTestMisnamedView() override;
    static QString nibName() { return QStringLiteral("StatusMenuItemView"); }

private:
    std::unique_ptr<Ui::FKTestStatusView> m_ui;
};
