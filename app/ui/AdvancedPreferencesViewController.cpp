/*
 * Advanced preferences tab for the port-mapping mode, with an automatic and a manual option. In
 * manual mode it also holds a custom public address and an optional external port. It first shows
 * the helper client's cached address and port, then fetches the daemon's settings and, on success,
 * loads the mode. _daemon keeps what the daemon was last known to hold. When the tab is hidden,
 * applySettings compares the user's choice against _daemon and sends the helper only what differs.
 * The address is checked when editing ends and again before it is applied.
 */
#include "AdvancedPreferencesViewController.h"

#include "HelperToolClient.h"
#include "KCCustomAddress.h"
#include "KCDefaultsStore.h"
#include "KCGuideStyle.h"
#include "KCLocalServices.h"
#include "KCNotificationCenter.h"
#include "KCUserAccountManager.h"
#include "KCWidgetAlertPresenter.h"
#include "ui_AdvancedPreferencesViewController.h"

#include <QButtonGroup>
#include <QFocusEvent>
#include <QPointer>
#include <QShowEvent>
#include <QValidator>

#include <algorithm>

namespace {

const QString HelpTopic = QStringLiteral("preferences");
const QString UseSecureConnectionKey = QStringLiteral("useSecureConnection");
// The upper bound shared by the validator and by showAddressAndPort.
constexpr quint32 maxPort = 65535;

// A port number, 1 to 65535, or nothing (the service's own port). Anything else cannot be typed
// or pasted; a 0 is dropped when editing ends.
class PortValidator final : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString &input, int &) const override
    {
        if (input.isEmpty())
            return Acceptable;
        // Five characters at most, all ASCII digits. "70000" passes this test and is then refused
        // by the bound below.
        if (input.size() > 5 || !std::all_of(input.cbegin(), input.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            return Invalid;
        const uint port = input.toUInt();
        if (port > maxPort)
            return Invalid;
        // Zero is Intermediate, so the field can pass through it while typing; fixup then clears
        // it, and an empty field means the service's own port.
        return port == 0 ? Intermediate : Acceptable;
    }
    void fixup(QString &input) const override { input.clear(); }
};

} // namespace

AdvancedPreferencesViewController::AdvancedPreferencesViewController(const KCGuideEnvironment &environment, QWidget *parent)
    : KCTabViewController(parent)
    , _ui(std::make_unique<Ui::AdvancedPreferencesViewController>())
    , _env(environment)
    , _alerts(std::make_unique<KCWidgetAlertPresenter>(this))
    , _modes(new QButtonGroup(this))
{
    _ui->setupUi(this);
    KCGuideStyle::makeSecondary(_ui->manualHint);
    KCGuideStyle::makeSecondary(_ui->notSignedInHint);
    _ui->helpLink->setURL(_env.helpBase.resolved(QUrl(HelpTopic)));
    _ui->helpLink->setUrlOpener(_env.openUrl);
    // Each radio button's id is its mode value, so idClicked hands the mode straight to
    // togglePortMappingMode.
    _modes->addButton(_ui->automaticRadioButton, int(automaticMode));
    _modes->addButton(_ui->manualRadioButton, int(manualMode));
    _ui->customPortField->setValidator(new PortValidator(_ui->customPortField));

    connect(_modes, &QButtonGroup::idClicked, this, &AdvancedPreferencesViewController::togglePortMappingMode);
    connect(_ui->clearButton, &QPushButton::clicked, this, &AdvancedPreferencesViewController::clearCustomFields);
    connect(_ui->customAddressField, &QLineEdit::textChanged, this, [this](const QString &text) {
        // An empty field is stored as no address, which is what validateAddress and setManualMode
        // receive.
        _customAddress = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    });
    // An empty field converts to 0, which effectivePort reads as the service's default port.
    connect(_ui->customPortField, &QLineEdit::textChanged, this, [this](const QString &text) { _customPortNumber = text.toUInt(); });
    // Editing ends with Return or when the user moves on within the window; not when another
    // window (an alert, the browser) takes the focus, as the user has not finished then.
    connect(_ui->customAddressField, &QLineEdit::returnPressed, this, &AdvancedPreferencesViewController::controlTextDidEndEditing);
    // The filter lets eventFilter see the field's focus-out events, so editing can end on leaving
    // the field.
    _ui->customAddressField->installEventFilter(this);
    connect(&_env.services, &KCLocalServices::portsChanged, this, &AdvancedPreferencesViewController::refreshPlaceholders);
    connect(&_env.center, &KCNotificationCenter::userAccountManagerSettingsChanged, this, &AdvancedPreferencesViewController::refreshSignedIn);

    // The daemon client's copy of the address and port, until the fetch below brings the mode.
    showAddressAndPort(_env.helper.customAddress(), _env.helper.customExternalPort());
    // The hint and the enabled states are set before the fetch answers; refresh disables both mode
    // buttons while the mode is notLoaded.
    refreshSignedIn();
    refresh();
    // The page may be closed before the helper answers; the QPointer turns null in that case and
    // the answer is dropped.
    _env.helper.fetchSettings([page = QPointer<AdvancedPreferencesViewController>(this)](bool success) {
        if (!page)
            return;
        if (success)
            page->loadFromDaemonClient();
        else
            page->_env.helper.log(QStringLiteral("ERROR: Couldn't update settings in the preferences window!"));
        // Emitted whether the fetch succeeded or not, so listeners always learn that it ended.
        Q_EMIT page->settingsLoaded(success);
    });
}

AdvancedPreferencesViewController::~AdvancedPreferencesViewController() = default;

QRadioButton *AdvancedPreferencesViewController::automaticRadioButton() const
{
    return _ui->automaticRadioButton;
}

QRadioButton *AdvancedPreferencesViewController::manualRadioButton() const
{
    return _ui->manualRadioButton;
}

QLineEdit *AdvancedPreferencesViewController::customAddressField() const
{
    return _ui->customAddressField;
}

QLineEdit *AdvancedPreferencesViewController::customPortField() const
{
    return _ui->customPortField;
}

void AdvancedPreferencesViewController::loadFromDaemonClient()
{
    // Any mode other than automatic is taken as manual.
    _daemon.mode = _env.helper.portMappingMode() == automaticMode ? automaticMode : manualMode;
    _daemon.address = _env.helper.customAddress();
    _daemon.port = _env.helper.customExternalPort();
    // The fields are filled before the mode is set, so refresh runs on the loaded values.
    showAddressAndPort(_daemon.address, _daemon.port);
    setPortMappingMode(_daemon.mode);
}

void AdvancedPreferencesViewController::showAddressAndPort(const QString &address, quint32 port)
{
    _ui->customAddressField->setText(address);
    // A port the field could not hold is shown as none.
    _ui->customPortField->setText(port >= 1 && port <= maxPort ? QString::number(port) : QString());
}

void AdvancedPreferencesViewController::setPortMappingMode(qint64 mode)
{
    _portMappingMode = mode;
    // No button carries the notLoaded value, so for that mode nothing is checked.
    if (QAbstractButton *button = _modes->button(int(mode)))
        button->setChecked(true);
    refresh();
}

void AdvancedPreferencesViewController::refreshSignedIn()
{
    _isSignedIn = _env.accounts.isSignedIn();
    _ui->notSignedInHint->setVisible(!_isSignedIn);
}

void AdvancedPreferencesViewController::refresh()
{
    const bool loaded = _portMappingMode != notLoaded;
    // Manual means loaded and not automatic, which matches how loadFromDaemonClient maps modes.
    const bool manual = loaded && _portMappingMode != automaticMode;
    _ui->automaticRadioButton->setEnabled(loaded);
    _ui->manualRadioButton->setEnabled(loaded);
    _ui->customAddressField->setEnabled(manual);
    _ui->clearButton->setEnabled(manual);
    _ui->customPortLabel->setVisible(showCustomPortNumberTextField());
    _ui->customPortField->setVisible(showCustomPortNumberTextField());
    _ui->manualHint->setVisible(manual);
    // Placeholders are recomputed each time, because they depend on the helper's address and on
    // the service ports.
    refreshPlaceholders();
}

void AdvancedPreferencesViewController::refreshPlaceholders()
{
    const QString external = _env.helper.externalIpAddress();
    _ui->customAddressField->setPlaceholderText(external == QLatin1String("0.0.0.0") ? QString() : external);
    const QVariant secure = _env.accounts.store().standardDefaults().objectForKey(UseSecureConnectionKey);
    // The SSH port is shown only when the stored preference is a non-zero number; anything else,
    // missing included, shows the VNC port.
    const bool useSSH = KCValue::isNumber(secure) && KCValue::integerValue(secure) != 0;
    const auto port = useSSH ? _env.services.sshdListeningPort() : _env.services.vncListeningPort();
    // A missing port or a port of 0 gives no placeholder.
    _ui->customPortField->setPlaceholderText(port && *port ? QString::number(*port) : QString());
}

void AdvancedPreferencesViewController::togglePortMappingMode(int tag)
{
    setPortMappingMode(tag);
}

void AdvancedPreferencesViewController::clearCustomFields()
{
    // Clearing goes through textChanged, so the stored address and port are reset as well.
    _ui->customAddressField->clear();
    _ui->customPortField->clear();
}

bool AdvancedPreferencesViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _ui->customAddressField && event->type() == QEvent::FocusOut) {
        // Tab, back-tab, mouse and shortcut moves count as the end of editing; a window change or
        // a popup does not.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::MouseFocusReason
            || reason == Qt::ShortcutFocusReason)
            controlTextDidEndEditing();
    }
    // The event is never consumed, so the field still receives its focus-out.
    return KCTabViewController::eventFilter(watched, event);
}

void AdvancedPreferencesViewController::controlTextDidEndEditing()
{
    // The address is only checked in manual mode once the mode is loaded; a refused address is
    // cleared and the field takes the focus back.
    if (_portMappingMode != automaticMode && _portMappingMode != notLoaded && !validateAddress()) {
        _ui->customAddressField->clear();
        _ui->customAddressField->setFocus();
    }
    refreshPlaceholders();
}

// A URL stands for its host; then the address must be a public one. The alert is answered in its
// own time (the window only needs to know the address is refused), and while it is up no second
// one joins it.
bool AdvancedPreferencesViewController::validateAddress()
{
    // When reduction changes the text, setText fires textChanged, so _customAddress holds the host
    // from here on.
    const std::optional<QString> address = _customAddress ? KCCustomAddress::reducedToHost(*_customAddress) : std::nullopt;
    if (address != _customAddress)
        _ui->customAddressField->setText(address.value_or(QString()));
    const KCCustomAddress::Verdict verdict = KCCustomAddress::validate(address);
    if (verdict == KCCustomAddress::Verdict::Valid)
        return true;
    // A second refusal while an alert is open is still a refusal, but it adds no alert.
    if (_alertShown)
        return false;
    _alertShown = true;
    // A private address gets its own explanation; any other invalid verdict shares the general
    // one.
    const char *info = verdict == KCCustomAddress::Verdict::Private ? "STR_INCORRECT_PRIVATE_CUST_ADDR_INFO" : "STR_INCORRECT_CUST_ADDR_INFO";
    _alerts->present({KCAlertPresenter::Style::Warning, qtTrId("STR_INCORRECT_CUST_ADDR_MSG"), qtTrId(info), {qtTrId("STR_OK_BUTTON")}},
                     [page = QPointer<AdvancedPreferencesViewController>(this)](int) {
                         if (page)
                             page->_alertShown = false;
                     });
    return false;
}

quint32 AdvancedPreferencesViewController::effectivePort(quint32 port) const
{
    if (port != 0)
        return port;
    // Zero stands for the service's own port: 22 with a secure connection, 5900 otherwise.
    return _env.helper.useSecureConnection() ? 22 : 5900;
}

bool AdvancedPreferencesViewController::applySettings()
{
    // Nothing was loaded, so nothing the user chose can differ from the daemon's settings.
    if (_portMappingMode == notLoaded)
        return true;
    if (_portMappingMode == automaticMode) {
        // Automatic mode is sent to the helper only when the daemon is not already in it.
        if (_daemon.mode != automaticMode) {
            _env.helper.setAutoMode();
            _daemon.mode = automaticMode;
        }
        return true;
    }
    // Validation comes first, because it may rewrite _customAddress to its host before that value
    // is read below.
    if (!validateAddress())
        return false;
    const QString address = _customAddress.value_or(QString());
    // Ports are compared as effective ports. With VNC, a stored 0 and a typed 5900 are both 5900,
    // so nothing is sent.
    if (_daemon.mode == manualMode && _daemon.address == address && effectivePort(_daemon.port) == effectivePort(_customPortNumber))
        return true;
    _env.helper.setManualMode(_customAddress, _customPortNumber);
    // The helper gets the port as typed, 0 included, while _daemon records its effective value for
    // the next comparison.
    _daemon = {manualMode, address, effectivePort(_customPortNumber)};
    return true;
}

void AdvancedPreferencesViewController::showEvent(QShowEvent *event)
{
    KCTabViewController::showEvent(event);
    // Only a show caused by the application refreshes the state; a system restore skips it.
    if (event->spontaneous())
        return;
    refreshSignedIn();
    refreshPlaceholders();
}

void AdvancedPreferencesViewController::hideEvent(QHideEvent *event)
{
    KCTabViewController::hideEvent(event);
    // A hide caused by the application, such as a tab switch or closing the window, applies the
    // settings; an invalid manual address sends nothing and raises the alert.
    if (!event->spontaneous())
        applySettings();
}

void AdvancedPreferencesViewController::changeEvent(QEvent *event)
{
    KCTabViewController::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        // retranslateUi resets the designer's texts, and refresh then puts back the states and
        // placeholders derived from the data.
        _ui->retranslateUi(this);
        refresh();
    }
}
