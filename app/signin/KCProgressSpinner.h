#pragma once

#include <QWidget>

#include <QTimer>

// A small spinning indicator for work under way, hidden while stopped (its place in the layout
// is kept, so nothing jumps when it starts). It animates only while it runs.
class KCProgressSpinner final : public QWidget {
    Q_OBJECT
public:
    explicit KCProgressSpinner(QWidget *parent = nullptr);

    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return _timer.isActive(); }

    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer _timer;
    int _step = 0;
};
