#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class InstructionView;
}

// One step of an instruction: its picture on a rounded tile, in the accent colour, beside a title
// and a line that says more. Title and subtitle are translation keys.
class InstructionView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int iconSize = 20;
    static constexpr int tilePadding = 8;

    InstructionView(const char *title, const char *subtitle, const QString &icon, QWidget *parent = nullptr);
    ~InstructionView() override;

    QString title() const;
    QString subtitle() const;
    QString icon() const { return _icon; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();

    std::unique_ptr<Ui::InstructionView> _ui;
    const char *_title;
    const char *_subtitle;
    QString _icon;
};
