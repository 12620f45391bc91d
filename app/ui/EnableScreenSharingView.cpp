/*
 * Builds the screen-sharing instruction window and runs its polling loop. The constructor picks
 * step texts for the desktop, lays a bold black label over the settings picture, and wires both
 * buttons to the helper, which opens the sharing settings. A show from the program starts the
 * timer. Each tick asks the local services for one probe, and the first positive answer while the
 * timer runs stops it, posts through the notification center and closes the window. A hide from
 * the program stops the timer, so later answers only emit checked.
 */
#include "EnableScreenSharingView.h"

#include "HelperToolClient.h"
#include "InstructionView.h"
#include "KCGuideStyle.h"
#include "KCLocalServices.h"
#include "KCNotificationCenter.h"
#include "ui_EnableScreenSharingView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>

namespace {

// The button is fixed to exactly this size, so the label's 58-pixel margin always lands beside the
// picture's icon instead of moving as the layout stretches.
const QSize pictureSize(320, 72);
// Where the service's name sits on the picture: beside the picture's icon.
constexpr int labelLeadingEdge = 58;

enum class Desktop { Gnome, Kde, Other };

// The desktop value is a colon-separated list: "ubuntu:GNOME" splits into ubuntu and GNOME and
// gives Gnome. Matching ignores case, and a list naming both GNOME and KDE gives Gnome because
// GNOME is checked first.
Desktop desktopOf(const FKSystemSettings::Desktop &desktop)
{
    const QStringList names = desktop.currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (names.contains(QStringLiteral("GNOME"), Qt::CaseInsensitive))
        return Desktop::Gnome;
    if (names.contains(QStringLiteral("KDE"), Qt::CaseInsensitive))
        return Desktop::Kde;
    return Desktop::Other;
}

// The steps' texts name the places of this desktop's settings.
struct Steps {
    const char *openSubtitle;
    const char *enableSubtitle;
};

// Returns translation ids, not texts; Other falls through to the generic subtitles.
Steps stepsFor(Desktop desktop)
{
    switch (desktop) {
    case Desktop::Gnome:
        return {"STR_INSTR_OPEN_SYSTEM_SETTINGS_SUB_GNOME", "STR_INSTR_ENABLE_SCREEEN_SHARING_SUB_GNOME"};
    case Desktop::Kde:
        return {"STR_INSTR_OPEN_SYSTEM_SETTINGS_SUB_KDE", "STR_INSTR_ENABLE_SCREEEN_SHARING_SUB_KDE"};
    case Desktop::Other:
        break;
    }
    return {"STR_INSTR_OPEN_SYSTEM_SETTINGS_SUB", "STR_INSTR_ENABLE_SCREEEN_SHARING_SUB"};
}

} // namespace

// Qt::Window makes the view a top-level window even when it has a parent.
EnableScreenSharingView::EnableScreenSharingView(HelperToolClient &helper, KCNotificationCenter &center, KCLocalServices &services,
                                                 const FKSystemSettings::Desktop &desktop, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , _ui(std::make_unique<Ui::EnableScreenSharingView>())
    , _helper(helper)
    , _center(center)
    , _services(services)
    , _screenSharingLabel(new QLabel)
{
    _ui->setupUi(this);
    KCGuideStyle::makeTitle(_ui->titleLabel, 4);
    KCGuideStyle::makeSecondary(_ui->subtitleLabel);

    // The picture of the settings' switch, with the service's name written on it in black: the
    // picture is light in every theme.
    _ui->screenSharingButton->setIcon(KCGuideStyle::image(QStringLiteral("enable-screen-sharing")));
    _ui->screenSharingButton->setIconSize(pictureSize);
    _ui->screenSharingButton->setFixedSize(pictureSize);
    _ui->screenSharingButton->setCursor(Qt::PointingHandCursor);
    auto *overlay = new QHBoxLayout(_ui->screenSharingButton);
    overlay->setContentsMargins(labelLeadingEdge, 0, 0, 0);
    overlay->addWidget(_screenSharingLabel, 0, Qt::AlignVCenter | Qt::AlignLeft);
    // Clicks on the service's name pass through to the button, so they open the settings too.
    _screenSharingLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Inside a button a label takes the button's text colour, which a dark theme makes light.
    QPalette black = _screenSharingLabel->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    _screenSharingLabel->setPalette(black);
    _screenSharingLabel->setForegroundRole(QPalette::WindowText);
    QFont bold = _screenSharingLabel->font();
    bold.setBold(true);
    _screenSharingLabel->setFont(bold);
    // The form does not hold this text, so changeEvent sets it again after retranslateUi.
    _screenSharingLabel->setText(qtTrId("STR_SCREEN_SHARING"));

    const Steps steps = stepsFor(desktopOf(desktop));
    _instructions = {new InstructionView("STR_INSTR_OPEN_SYSTEM_SETTINGS", steps.openSubtitle, QStringLiteral("gear"), this),
                     new InstructionView("STR_INSTR_ENABLE_SCREEEN_SHARING", steps.enableSubtitle, QStringLiteral("switch.2"), this)};
    for (InstructionView *step : std::as_const(_instructions))
        _ui->instructionsLayout->addWidget(step);

    KCGuideStyle::makeProminent(_ui->openSettingsButton);
    connect(_ui->openSettingsButton, &QPushButton::clicked, this, &EnableScreenSharingView::openSharingSettings);
    connect(_ui->screenSharingButton, &QPushButton::clicked, this, &EnableScreenSharingView::openSharingSettings);

    // The timer starts only in showEvent, so the first probe comes one interval (1000 ms) after
    // the window appears.
    timer.setInterval(checkInterval);
    connect(&timer, &QTimer::timeout, this, &EnableScreenSharingView::tick);
}

EnableScreenSharingView::~EnableScreenSharingView() = default;

void EnableScreenSharingView::openSharingSettings()
{
    _helper.enableScreenSharing();
}

void EnableScreenSharingView::tick()
{
    // At most one probe runs at a time, and nothing more is asked once the success was posted.
    if (_probing || _posted)
        return;
    _probing = true;
    _services.probe(this, [this](bool screenSharing, bool) {
        _probing = false;
        Q_EMIT checked(screenSharing);
        // The answer may come after the window was closed; a closed window tells nobody.
        if (!screenSharing || _posted || !timer.isActive())
            return;
        _posted = true;
        timer.stop();
        _center.postScreenSharingEnabled();
        close();
    });
}

void EnableScreenSharingView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A show that comes from the window system, such as restoring a minimized window, neither
    // moves the window nor restarts polling.
    if (event->spontaneous())
        return;
    if (!_placed) {
        _placed = true;
        KCGuideStyle::centreOnScreen(this);
    }
    raise();
    activateWindow();
    _services.refreshPorts();
    timer.start();
}

void EnableScreenSharingView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A spontaneous hide such as minimizing keeps polling. Only a hide or close by the program
    // stops the timer, and that makes any later probe answer post nothing.
    if (!event->spontaneous())
        timer.stop();
}

void EnableScreenSharingView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        _ui->retranslateUi(this);
        _screenSharingLabel->setText(qtTrId("STR_SCREEN_SHARING"));
    }
}
