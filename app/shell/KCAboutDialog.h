#pragma once

#include <QDialog>
#include <QUrl>

#include <functional>
#include <memory>

namespace Ui {
class KCAboutDialog;
}

// The About window: the application's icon, name, version, what it does, its user guide and
// privacy policy. Not modal; links open through the caller (the desktop's browser).
class KCAboutDialog final : public QDialog {
    Q_OBJECT
public:
    explicit KCAboutDialog(QWidget *parent = nullptr);
    ~KCAboutDialog() override;

    // version: "3.9.0 (39000)"; links: empty ones are left out.
    void setDetails(const QString &version, const QUrl &userGuide, const QUrl &privacyPolicy,
                    std::function<void(const QUrl &)> openUrl);

private:
    std::unique_ptr<Ui::KCAboutDialog> ui;
    std::function<void(const QUrl &)> _openUrl;
};
