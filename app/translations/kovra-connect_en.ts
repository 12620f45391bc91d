<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name></name>
    <message id="ERROR_WRONG_KOVRA_ID_OR_PASSWORD">
        <source>ERROR_WRONG_KOVRA_ID_OR_PASSWORD</source>
        <translation>Wrong e-mail address or password.</translation>
    </message>
    <message id="ERROR_KOVRA_ID_NOT_VERIFIED">
        <source>ERROR_KOVRA_ID_NOT_VERIFIED</source>
        <translation>This account is not verified yet. Open the link in the e-mail we sent you, then sign in again.</translation>
    </message>
    <message id="ERROR_VERIF_CODE_INVALID">
        <source>ERROR_VERIF_CODE_INVALID</source>
        <translation>That code is not valid. Check it and try again.</translation>
    </message>
    <message id="ERROR_VERIF_CODE_RESEND_FAILED">
        <source>ERROR_VERIF_CODE_RESEND_FAILED</source>
        <translation>A new code could not be sent. Please try again later.</translation>
    </message>
    <message id="ERROR_VERIF_CODE_EXPIRED">
        <source>ERROR_VERIF_CODE_EXPIRED</source>
        <translation>That code has expired. Ask for a new one and try again.</translation>
    </message>
    <message id="ERROR_UNKNOWN">
        <source>ERROR_UNKNOWN</source>
        <translation>Something went wrong. Please try again.</translation>
    </message>
    <message id="STR_OPERATION_FAILED">
        <source>STR_OPERATION_FAILED</source>
        <translation>The operation failed.</translation>
    </message>
    <message id="STR_OPERATION_SUCCESS">
        <source>STR_OPERATION_SUCCESS</source>
        <translation>Done</translation>
    </message>
    <message id="STR_OK_BUTTON">
        <source>STR_OK_BUTTON</source>
        <translation>OK</translation>
    </message>
    <message id="NOTIFICATION_KC_ERROR">
        <source>NOTIFICATION_KC_ERROR</source>
        <translation>Kovra Connect signed you out</translation>
    </message>
    <message id="NOTIFICATION_SIGN_IN_INFO_TEXT">
        <source>NOTIFICATION_SIGN_IN_INFO_TEXT</source>
        <translation>The account service no longer accepts your password. Sign in again to keep this computer reachable.</translation>
    </message>
    <message id="MENU_NOT_SIGNED_IN">
        <source>MENU_NOT_SIGNED_IN</source>
        <translation>Not signed in</translation>
    </message>
    <message id="MENU_STATUS_DISABLED">
        <source>MENU_STATUS_DISABLED</source>
        <translation>Port mapping is turned off on the router</translation>
    </message>
    <message id="MENU_STATUS_DOUBLE_NAT">
        <source>MENU_STATUS_DOUBLE_NAT</source>
        <translation>This computer is behind two routers (double NAT)</translation>
    </message>
    <message id="MENU_STATUS_FAILED">
        <source>MENU_STATUS_FAILED</source>
        <translation>The router did not forward a port</translation>
    </message>
    <message id="MENU_STATUS_INITIALIZING">
        <source>MENU_STATUS_INITIALIZING</source>
        <translation>Connecting…</translation>
    </message>
    <message id="MENU_STATUS_MANUAL_SETTINGS">
        <source>MENU_STATUS_MANUAL_SETTINGS</source>
        <translation>Using your manual settings</translation>
    </message>
    <message id="MENU_STATUS_NAT_TRAVERSAL">
        <source>MENU_STATUS_NAT_TRAVERSAL</source>
        <translation>The router's port mapping failed</translation>
    </message>
    <message id="MENU_STATUS_NO_IP_ADDRESS">
        <source>MENU_STATUS_NO_IP_ADDRESS</source>
        <translation>The router reports no public address</translation>
    </message>
    <message id="MENU_STATUS_NO_ROUTER">
        <source>MENU_STATUS_NO_ROUTER</source>
        <translation>No router found</translation>
    </message>
    <message id="MENU_STATUS_NO_SCREEN_SHARING_SERVICE">
        <source>MENU_STATUS_NO_SCREEN_SHARING_SERVICE</source>
        <translation>Screen sharing is off</translation>
    </message>
    <message id="MENU_STATUS_SERVICE_NOT_RUNNING">
        <source>MENU_STATUS_SERVICE_NOT_RUNNING</source>
        <translation>The port-mapping service is not running</translation>
    </message>
    <message id="MENU_STATUS_SHARED_IP_ADDRESS">
        <source>MENU_STATUS_SHARED_IP_ADDRESS</source>
        <translation>The public address is shared with other customers of your Internet provider</translation>
    </message>
    <message id="MENU_STATUS_SUCCESS">
        <source>MENU_STATUS_SUCCESS</source>
        <translation>This computer can be reached</translation>
    </message>
    <message id="MENU_STATUS_TIMEOUT">
        <source>MENU_STATUS_TIMEOUT</source>
        <translation>The router did not answer in time</translation>
    </message>
    <message id="MENU_STATUS_UNAVAILABLE">
        <source>MENU_STATUS_UNAVAILABLE</source>
        <translation>The router offers no port mapping</translation>
    </message>
    <message id="MENU_STATUS_UNKNOWN_ERROR">
        <source>MENU_STATUS_UNKNOWN_ERROR</source>
        <translation>Port mapping failed for an unknown reason</translation>
    </message>
    <message id="PREFS_AUTOMATIC">
        <source>PREFS_AUTOMATIC</source>
        <translation>Automatic: Kovra Connect asks the router (NAT-PMP, PCP or UPnP)</translation>
    </message>
    <message id="PREFS_CLEAR">
        <source>PREFS_CLEAR</source>
        <translation>Clear</translation>
    </message>
    <message id="PREFS_CUSTOM_ADDRESS">
        <source>PREFS_CUSTOM_ADDRESS</source>
        <translation>Public address:</translation>
    </message>
    <message id="PREFS_CUSTOM_PORT">
        <source>PREFS_CUSTOM_PORT</source>
        <translation>Public port:</translation>
    </message>
    <message id="PREFS_HELP">
        <source>PREFS_HELP</source>
        <translation>Help with these settings</translation>
    </message>
    <message id="PREFS_HIDE_IN_TASKBAR">
        <source>PREFS_HIDE_IN_TASKBAR</source>
        <translation>Keep Kovra Connect out of the taskbar while none of its windows is open</translation>
    </message>
    <message id="PREFS_HIDE_IN_TRAY">
        <source>PREFS_HIDE_IN_TRAY</source>
        <translation>Hide the icon in the system tray</translation>
    </message>
    <message id="PREFS_MANUAL">
        <source>PREFS_MANUAL</source>
        <translation>Manual: I forwarded a port on the router myself</translation>
    </message>
    <message id="PREFS_MANUAL_HINT">
        <source>PREFS_MANUAL_HINT</source>
        <translation>Leave the address empty to use the public address the router reports, and the port empty to use the service's own port.</translation>
    </message>
    <message id="PREFS_NOT_SIGNED_IN_HINT">
        <source>PREFS_NOT_SIGNED_IN_HINT</source>
        <translation>These settings take effect once you are signed in.</translation>
    </message>
    <message id="PREFS_PORT_MAPPING">
        <source>PREFS_PORT_MAPPING</source>
        <translation>Port forwarding on the router:</translation>
    </message>
    <message id="PREFS_PREVENT_SLEEP">
        <source>PREFS_PREVENT_SLEEP</source>
        <translation>Keep this computer awake so it stays reachable</translation>
    </message>
    <message id="PREFS_SHOW_MENU">
        <source>PREFS_SHOW_MENU</source>
        <translation>Show Menu</translation>
    </message>
    <message id="PREFS_SHOW_MENU_HINT">
        <source>PREFS_SHOW_MENU_HINT</source>
        <translation>The tray icon's menu, also while the icon is hidden.</translation>
    </message>
    <message id="PREFS_TAB_ADVANCED">
        <source>PREFS_TAB_ADVANCED</source>
        <translation>Advanced</translation>
    </message>
    <message id="PREFS_TAB_GENERAL">
        <source>PREFS_TAB_GENERAL</source>
        <translation>General</translation>
    </message>
    <message id="PREFS_USE_2FA">
        <source>PREFS_USE_2FA</source>
        <translation>Two-factor authentication: ask for a code sent by e-mail when signing in</translation>
    </message>
    <message id="PREFS_USE_SSH">
        <source>PREFS_USE_SSH</source>
        <translation>Forward secure shell (SSH) instead of screen sharing</translation>
    </message>
    <message id="PREFS_USE_SSH_HINT">
        <source>PREFS_USE_SSH_HINT</source>
        <translation>Viewers then reach this computer's SSH server rather than its VNC server.</translation>
    </message>
    <message id="REMOTE_LOGIN_CHECKING">
        <source>REMOTE_LOGIN_CHECKING</source>
        <translation>Looking for remote login (SSH)…</translation>
    </message>
    <message id="REMOTE_LOGIN_DISABLED">
        <source>REMOTE_LOGIN_DISABLED</source>
        <translation>Remote login (SSH) is off; it is optional</translation>
    </message>
    <message id="REMOTE_LOGIN_ENABLED">
        <source>REMOTE_LOGIN_ENABLED</source>
        <translation>Remote login (SSH) is on</translation>
    </message>
    <message id="SCREEN_SHARING_CHECKING">
        <source>SCREEN_SHARING_CHECKING</source>
        <translation>Looking for screen sharing…</translation>
    </message>
    <message id="SCREEN_SHARING_DISABLED">
        <source>SCREEN_SHARING_DISABLED</source>
        <translation>Screen sharing is off</translation>
    </message>
    <message id="SCREEN_SHARING_ENABLED">
        <source>SCREEN_SHARING_ENABLED</source>
        <translation>Screen sharing is on</translation>
    </message>
    <message id="STR_AUTH_REQUIRED">
        <source>STR_AUTH_REQUIRED</source>
        <translation>Password required</translation>
    </message>
    <message id="STR_CANCEL_BUTTON">
        <source>STR_CANCEL_BUTTON</source>
        <translation>Cancel</translation>
    </message>
    <message id="STR_ENABLE_SCREEN_SHARING_SUB_TITLE">
        <source>STR_ENABLE_SCREEN_SHARING_SUB_TITLE</source>
        <translation>Viewers reach this computer through its VNC server. Turn on screen sharing in your desktop's settings; this window closes by itself as soon as it runs.</translation>
    </message>
    <message id="STR_ENABLE_SCREEN_SHARING_TITLE">
        <source>STR_ENABLE_SCREEN_SHARING_TITLE</source>
        <translation>Turn On Screen Sharing</translation>
    </message>
    <message id="STR_ENTER_KOVRA_ACCOUNT_PWD_FMT">
        <source>STR_ENTER_KOVRA_ACCOUNT_PWD_FMT</source>
        <translation>Enter the password of the account %1 to change its two-factor authentication.</translation>
    </message>
    <message id="STR_INCORRECT_CUST_ADDR_INFO">
        <source>STR_INCORRECT_CUST_ADDR_INFO</source>
        <translation>Enter a public IPv4 or IPv6 address, such as 203.0.113.5, or a host name, such as home.example.org, without a port or a path.</translation>
    </message>
    <message id="STR_INCORRECT_CUST_ADDR_MSG">
        <source>STR_INCORRECT_CUST_ADDR_MSG</source>
        <translation>This public address cannot be used</translation>
    </message>
    <message id="STR_INCORRECT_PRIVATE_CUST_ADDR_INFO">
        <source>STR_INCORRECT_PRIVATE_CUST_ADDR_INFO</source>
        <translation>This is a private address inside your home network (10.x.x.x, 172.16.x.x to 172.31.x.x or 192.168.x.x). Enter the public address of your router instead.</translation>
    </message>
    <message id="STR_INSTR_ENABLE_SCREEEN_SHARING">
        <source>STR_INSTR_ENABLE_SCREEEN_SHARING</source>
        <translation>Turn on screen sharing</translation>
    </message>
    <message id="STR_INSTR_ENABLE_SCREEEN_SHARING_SUB">
        <source>STR_INSTR_ENABLE_SCREEEN_SHARING_SUB</source>
        <translation>Switch on the desktop's VNC server and allow viewers to connect to it.</translation>
    </message>
    <message id="STR_INSTR_ENABLE_SCREEEN_SHARING_SUB_GNOME">
        <source>STR_INSTR_ENABLE_SCREEEN_SHARING_SUB_GNOME</source>
        <translation>Turn on Remote Desktop with its VNC protocol, and allow remote control.</translation>
    </message>
    <message id="STR_INSTR_ENABLE_SCREEEN_SHARING_SUB_KDE">
        <source>STR_INSTR_ENABLE_SCREEEN_SHARING_SUB_KDE</source>
        <translation>Turn on Remote Desktop, choose a user name and password, and allow remote control.</translation>
    </message>
    <message id="STR_INSTR_OPEN_SYSTEM_SETTINGS">
        <source>STR_INSTR_OPEN_SYSTEM_SETTINGS</source>
        <translation>Open the sharing settings</translation>
    </message>
    <message id="STR_INSTR_OPEN_SYSTEM_SETTINGS_SUB">
        <source>STR_INSTR_OPEN_SYSTEM_SETTINGS_SUB</source>
        <translation>Click Open Sharing Settings below, or open your desktop's settings for screen sharing.</translation>
    </message>
    <message id="STR_INSTR_OPEN_SYSTEM_SETTINGS_SUB_GNOME">
        <source>STR_INSTR_OPEN_SYSTEM_SETTINGS_SUB_GNOME</source>
        <translation>Click Open Sharing Settings below, or open Settings and choose Sharing.</translation>
    </message>
    <message id="STR_INSTR_OPEN_SYSTEM_SETTINGS_SUB_KDE">
        <source>STR_INSTR_OPEN_SYSTEM_SETTINGS_SUB_KDE</source>
        <translation>Click Open Sharing Settings below, or open System Settings and choose Remote Desktop.</translation>
    </message>
    <message id="STR_INVALID_PASSWORD">
        <source>STR_INVALID_PASSWORD</source>
        <translation>That is not the password of this account.</translation>
    </message>
    <message id="STR_OPEN_SYSTEM_SETTINGS">
        <source>STR_OPEN_SYSTEM_SETTINGS</source>
        <translation>Open Sharing Settings</translation>
    </message>
    <message id="STR_SCREEN_SHARING">
        <source>STR_SCREEN_SHARING</source>
        <translation>Screen Sharing</translation>
    </message>
    <message id="STR_SUB_ENABLE_SCREEN_SHARING">
        <source>STR_SUB_ENABLE_SCREEN_SHARING</source>
        <translation>Viewers reach this computer through its screen sharing (a VNC server). Turn it on in your desktop's sharing settings; you can continue as soon as it runs. Remote login (SSH) is optional.</translation>
    </message>
    <message id="STR_TRY_AGAIN_BUTTON">
        <source>STR_TRY_AGAIN_BUTTON</source>
        <translation>Try Again</translation>
    </message>
    <message id="WG_CHECK_HELP">
        <source>WG_CHECK_HELP</source>
        <translation>What can I do about this?</translation>
    </message>
    <message id="WG_CHECK_TEXT">
        <source>WG_CHECK_TEXT</source>
        <translation>Kovra Connect asks your router to forward a port to this computer and tells your account where to find it.</translation>
    </message>
    <message id="WG_CHECK_TITLE">
        <source>WG_CHECK_TITLE</source>
        <translation>Checking the connection</translation>
    </message>
    <message id="WG_CLIENT_APPS_LINK">
        <source>WG_CLIENT_APPS_LINK</source>
        <translation>About the viewer apps</translation>
    </message>
    <message id="WG_CLIENT_APPS_TEXT">
        <source>WG_CLIENT_APPS_TEXT</source>
        <translation>Sign in with the same account in a Kovra Connect viewer app on your phone, tablet or another computer: this computer appears in its list, ready to connect. Any VNC viewer works too, with this computer's public address and port.</translation>
    </message>
    <message id="WG_CLIENT_APPS_TITLE">
        <source>WG_CLIENT_APPS_TITLE</source>
        <translation>Connect from anywhere</translation>
    </message>
    <message id="WG_SERVICES_TITLE">
        <source>WG_SERVICES_TITLE</source>
        <translation>Turn on screen sharing</translation>
    </message>
    <message id="WG_THANK_YOU_TEXT">
        <source>WG_THANK_YOU_TEXT</source>
        <translation>Kovra Connect keeps this computer reachable from now on. Its icon in the system tray shows how things stand, and its menu holds Preferences and help.</translation>
    </message>
    <message id="WG_THANK_YOU_TITLE">
        <source>WG_THANK_YOU_TITLE</source>
        <translation>You are all set</translation>
    </message>
    <message id="WG_WELCOME_TEXT">
        <source>WG_WELCOME_TEXT</source>
        <translation>Kovra Connect makes this computer reachable from the Internet for screen sharing, without any router settings. This guide helps you sign in, turn on screen sharing and check that everything works.</translation>
    </message>
    <message id="WG_WELCOME_TITLE">
        <source>WG_WELCOME_TITLE</source>
        <translation>Welcome to Kovra Connect</translation>
    </message>
    <message id="WG_WINDOW_TITLE">
        <source>WG_WINDOW_TITLE</source>
        <translation>Welcome to Kovra Connect</translation>
    </message>
    <message id="MENU_SIGNED_IN_AS">
        <source>MENU_SIGNED_IN_AS</source>
        <translation>Signed in as %1</translation>
    </message>
    <message id="SIGN_IN_TITLE">
        <source>SIGN_IN_TITLE</source>
        <translation>Sign In</translation>
    </message>
    <message id="STR_2FA_CODE_VERIFICATION_INSTRUCTION_FMT">
        <source>STR_2FA_CODE_VERIFICATION_INSTRUCTION_FMT</source>
        <translation>We sent a six-digit code to %1. Type it here, or paste it.</translation>
    </message>
    <message id="STR_2FA_CODE_VERIFICATION_NO_CODE_BTN">
        <source>STR_2FA_CODE_VERIFICATION_NO_CODE_BTN</source>
        <translation>Didn't get a code?</translation>
    </message>
    <message id="STR_2FA_CODE_VERIFICATION_TITLE">
        <source>STR_2FA_CODE_VERIFICATION_TITLE</source>
        <translation>Enter the verification code</translation>
    </message>
    <message id="STR_2FA_SHEET_TITLE">
        <source>STR_2FA_SHEET_TITLE</source>
        <translation>Verification Code</translation>
    </message>
    <message id="STR_APPLE_GOOGLE_SIGN_IN_REQUIREMENTS">
        <source>STR_APPLE_GOOGLE_SIGN_IN_REQUIREMENTS</source>
        <translation>Signing in with Apple or Google continues in your web browser, then comes back here.</translation>
    </message>
    <message id="STR_BROWSER_NOT_OPENED">
        <source>STR_BROWSER_NOT_OPENED</source>
        <translation>Your web browser could not be opened. Check that a default browser is set, then try again.</translation>
    </message>
    <message id="STR_CANCEL">
        <source>STR_CANCEL</source>
        <translation>Cancel</translation>
    </message>
    <message id="STR_CODE_OPTIONS_TITLE">
        <source>STR_CODE_OPTIONS_TITLE</source>
        <translation>What would you like to do?</translation>
    </message>
    <message id="STR_CONTACT_SUPPORT">
        <source>STR_CONTACT_SUPPORT</source>
        <translation>Contact Support</translation>
    </message>
    <message id="STR_CONTINUE_IN_BROWSER">
        <source>STR_CONTINUE_IN_BROWSER</source>
        <translation>Continue in your web browser. This window closes once you are signed in.</translation>
    </message>
    <message id="STR_CONTINUE_WITH_APPLE">
        <source>STR_CONTINUE_WITH_APPLE</source>
        <translation>Continue with Apple</translation>
    </message>
    <message id="STR_CONTINUE_WITH_EMAIL">
        <source>STR_CONTINUE_WITH_EMAIL</source>
        <translation>Continue with E-mail</translation>
    </message>
    <message id="STR_CONTINUE_WITH_GOOGLE">
        <source>STR_CONTINUE_WITH_GOOGLE</source>
        <translation>Continue with Google</translation>
    </message>
    <message id="STR_CREATE_KOVRA_ID">
        <source>STR_CREATE_KOVRA_ID</source>
        <translation>Create a Kovra account</translation>
    </message>
    <message id="STR_EMAIL_LABEL">
        <source>STR_EMAIL_LABEL</source>
        <translation>E-mail:</translation>
    </message>
    <message id="STR_EMAIL_PLACEHOLDER">
        <source>STR_EMAIL_PLACEHOLDER</source>
        <translation>name@example.com</translation>
    </message>
    <message id="STR_ENABLE_2FA_ALERT_TEXT">
        <source>STR_ENABLE_2FA_ALERT_TEXT</source>
        <translation>Two-factor authentication asks for a code sent to your e-mail address whenever you sign in on a new computer, so your password alone is not enough to reach this computer.</translation>
    </message>
    <message id="STR_ENABLE_2FA_ALERT_TITLE">
        <source>STR_ENABLE_2FA_ALERT_TITLE</source>
        <translation>Turn on two-factor authentication?</translation>
    </message>
    <message id="STR_ENABLE_2FA_BUTTON">
        <source>STR_ENABLE_2FA_BUTTON</source>
        <translation>Turn On</translation>
    </message>
    <message id="STR_FORGOT_PASSWORD">
        <source>STR_FORGOT_PASSWORD</source>
        <translation>Forgot your password?</translation>
    </message>
    <message id="STR_GOOGLE_BROWSER_DONE">
        <source>STR_GOOGLE_BROWSER_DONE</source>
        <translation>Kovra Connect has Google's answer. You can close this page and return to Kovra Connect.</translation>
    </message>
    <message id="STR_GOOGLE_ERR_BROWSER">
        <source>STR_GOOGLE_ERR_BROWSER</source>
        <translation>Your web browser could not be opened for signing in with Google.</translation>
    </message>
    <message id="STR_GOOGLE_ERR_CANCELLED">
        <source>STR_GOOGLE_ERR_CANCELLED</source>
        <translation>Signing in with Google was cancelled.</translation>
    </message>
    <message id="STR_GOOGLE_ERR_LISTENER">
        <source>STR_GOOGLE_ERR_LISTENER</source>
        <translation>Kovra Connect could not wait for Google's answer on this computer. Please try again.</translation>
    </message>
    <message id="STR_GOOGLE_ERR_NETWORK">
        <source>STR_GOOGLE_ERR_NETWORK</source>
        <translation>Google could not be reached. Check your Internet connection and try again.</translation>
    </message>
    <message id="STR_GOOGLE_ERR_NOT_CONFIGURED">
        <source>STR_GOOGLE_ERR_NOT_CONFIGURED</source>
        <translation>Signing in with Google is not set up on this computer.</translation>
    </message>
    <message id="STR_GOOGLE_ERR_NO_CODE">
        <source>STR_GOOGLE_ERR_NO_CODE</source>
        <translation>Google's answer was incomplete. Please try again.</translation>
    </message>
    <message id="STR_GOOGLE_ERR_REFUSED">
        <source>STR_GOOGLE_ERR_REFUSED</source>
        <translation>Google could not sign you in. Please try again later.</translation>
    </message>
    <message id="STR_GOOGLE_ERR_STATE">
        <source>STR_GOOGLE_ERR_STATE</source>
        <translation>The answer from the browser did not belong to this sign-in, so it was not used. Please try again.</translation>
    </message>
    <message id="STR_GOOGLE_ERR_TIMED_OUT">
        <source>STR_GOOGLE_ERR_TIMED_OUT</source>
        <translation>Signing in with Google took too long. Please try again.</translation>
    </message>
    <message id="STR_GOOGLE_ERR_TOKEN">
        <source>STR_GOOGLE_ERR_TOKEN</source>
        <translation>Google did not confirm the sign-in. Please try again.</translation>
    </message>
    <message id="STR_GOOGLE_ERR_USER_INFO">
        <source>STR_GOOGLE_ERR_USER_INFO</source>
        <translation>Your Google account could not be read. Please try again.</translation>
    </message>
    <message id="STR_KC_ERR_INCORRECT_URL">
        <source>STR_KC_ERR_INCORRECT_URL</source>
        <translation>The address of the account service is not valid.</translation>
    </message>
    <message id="STR_KC_ERR_INVALID_DATA">
        <source>STR_KC_ERR_INVALID_DATA</source>
        <translation>The sign-in could not be completed because its data is not valid.</translation>
    </message>
    <message id="STR_KC_ERR_NO_INTERNET">
        <source>STR_KC_ERR_NO_INTERNET</source>
        <translation>The account service could not be reached. Check your Internet connection and try again.</translation>
    </message>
    <message id="STR_KC_ERR_OP_NOT_ALLOWED">
        <source>STR_KC_ERR_OP_NOT_ALLOWED</source>
        <translation>This sign-in was not accepted. Start again from Kovra Connect.</translation>
    </message>
    <message id="STR_KOVRA_CONNECT">
        <source>STR_KOVRA_CONNECT</source>
        <translation>Kovra Connect</translation>
    </message>
    <message id="STR_NO_BUTTON">
        <source>STR_NO_BUTTON</source>
        <translation>Not Now</translation>
    </message>
    <message id="STR_PASSWORD_LABEL">
        <source>STR_PASSWORD_LABEL</source>
        <translation>Password:</translation>
    </message>
    <message id="STR_PASTE">
        <source>STR_PASTE</source>
        <translation>Paste</translation>
    </message>
    <message id="STR_RESEND_CODE">
        <source>STR_RESEND_CODE</source>
        <translation>Send a New Code</translation>
    </message>
    <message id="STR_SIGN_IN_BUTTON">
        <source>STR_SIGN_IN_BUTTON</source>
        <translation>Sign In</translation>
    </message>
    <message id="STR_SIGN_IN_WITH_EMAIL_HEADING">
        <source>STR_SIGN_IN_WITH_EMAIL_HEADING</source>
        <translation>Sign in to your Kovra account</translation>
    </message>
    <message id="STR_SIGN_IN_WITH_EMAIL_TITLE">
        <source>STR_SIGN_IN_WITH_EMAIL_TITLE</source>
        <translation>Sign In with E-mail</translation>
    </message>
    <message id="STR_UNKNOWN_ERROR">
        <source>STR_UNKNOWN_ERROR</source>
        <translation>Something went wrong. Please try again.</translation>
    </message>
    <message id="TEXT_SIGN_INTO_ACCOUNT">
        <source>TEXT_SIGN_INTO_ACCOUNT</source>
        <translation>Sign in to your Kovra account</translation>
    </message>
    <message id="WG_SIGN_IN_TEXT">
        <source>WG_SIGN_IN_TEXT</source>
        <translation>Your Kovra account is how your other devices find this computer. Sign in to go on.</translation>
    </message>
    <message id="WG_SIGN_IN_TITLE">
        <source>WG_SIGN_IN_TITLE</source>
        <translation>Sign in to Kovra Connect</translation>
    </message>
    <!-- The tray application: its menu, status entries, alerts and windows. -->
    <message id="ABOUT_COPYRIGHT">
        <source>ABOUT_COPYRIGHT</source>
        <translation>© Fendrel. All rights reserved.</translation>
    </message>
    <message id="ABOUT_DESCRIPTION">
        <source>ABOUT_DESCRIPTION</source>
        <translation>Keeps this computer reachable from anywhere for screen sharing or SSH, without setting up your router by hand.</translation>
    </message>
    <message id="ABOUT_VERSION">
        <source>ABOUT_VERSION</source>
        <translation>Version %1</translation>
    </message>
    <message id="ABOUT_WINDOW_TITLE">
        <source>ABOUT_WINDOW_TITLE</source>
        <translation>About Kovra Connect</translation>
    </message>
    <message id="APP_RELAUNCH_BUTTON">
        <source>APP_RELAUNCH_BUTTON</source>
        <translation>Relaunch</translation>
    </message>
    <message id="APP_REPLACED_INFORMATIVE">
        <source>APP_REPLACED_INFORMATIVE</source>
        <translation>A newer version was installed, or the application was removed, while it was open. Relaunch the application to continue.</translation>
    </message>
    <message id="APP_REPLACED_MESSAGE">
        <source>APP_REPLACED_MESSAGE</source>
        <translation>%1 was updated or removed while open.</translation>
    </message>
    <message id="FIX_ISSUE_BUTTON_TITLE">
        <source>FIX_ISSUE_BUTTON_TITLE</source>
        <translation>Fix…</translation>
    </message>
    <message id="MENU_ABOUT">
        <source>MENU_ABOUT</source>
        <translation>About Kovra Connect</translation>
    </message>
    <message id="MENU_ACCOUNT">
        <source>MENU_ACCOUNT</source>
        <translation>Account</translation>
    </message>
    <message id="MENU_CREATE_ACCOUNT">
        <source>MENU_CREATE_ACCOUNT</source>
        <translation>Create a Kovra Account…</translation>
    </message>
    <message id="MENU_MANAGE_ACCOUNT">
        <source>MENU_MANAGE_ACCOUNT</source>
        <translation>Manage Account…</translation>
    </message>
    <message id="MENU_PREFERENCES">
        <source>MENU_PREFERENCES</source>
        <translation>Preferences…</translation>
    </message>
    <message id="MENU_PRIVACY_POLICY">
        <source>MENU_PRIVACY_POLICY</source>
        <translation>Privacy Policy</translation>
    </message>
    <message id="MENU_QUIT">
        <source>MENU_QUIT</source>
        <translation>Quit Kovra Connect</translation>
    </message>
    <message id="MENU_REACHABLE_AT">
        <source>MENU_REACHABLE_AT</source>
        <translation>Reachable at %1</translation>
    </message>
    <message id="MENU_SAVE_REPORT">
        <source>MENU_SAVE_REPORT</source>
        <translation>Save Support Report As…</translation>
    </message>
    <message id="MENU_SHARED_IP_ADDRESS">
        <source>MENU_SHARED_IP_ADDRESS</source>
        <translation>Your provider shares your public address</translation>
    </message>
    <message id="MENU_SIGN_IN">
        <source>MENU_SIGN_IN</source>
        <translation>Sign In…</translation>
    </message>
    <message id="MENU_SIGN_OUT">
        <source>MENU_SIGN_OUT</source>
        <translation>Sign Out</translation>
    </message>
    <message id="MENU_SUPPORT_REQUEST">
        <source>MENU_SUPPORT_REQUEST</source>
        <translation>Send Support Request…</translation>
    </message>
    <message id="MENU_UNINSTALL">
        <source>MENU_UNINSTALL</source>
        <translation>Uninstall Kovra Connect…</translation>
    </message>
    <message id="MENU_USER_GUIDE">
        <source>MENU_USER_GUIDE</source>
        <translation>User Guide</translation>
    </message>
    <message id="MENU_WELCOME_GUIDE">
        <source>MENU_WELCOME_GUIDE</source>
        <translation>Welcome Guide…</translation>
    </message>
    <message id="MORE_INFO_BUTTON_TITLE">
        <source>MORE_INFO_BUTTON_TITLE</source>
        <translation>More Info…</translation>
    </message>
    <message id="SAVE_REPORT_FILTER">
        <source>SAVE_REPORT_FILTER</source>
        <translation>Web pages (*.html)</translation>
    </message>
    <message id="SAVE_REPORT_TITLE">
        <source>SAVE_REPORT_TITLE</source>
        <translation>Save Support Report</translation>
    </message>
    <message id="SORRY_TO_SEE_YOU_GO">
        <source>SORRY_TO_SEE_YOU_GO</source>
        <translation>Sorry to see you go</translation>
    </message>
    <message id="STR_NO_TRAY_TEXT">
        <source>STR_NO_TRAY_TEXT</source>
        <translation>Your desktop shows no tray icons, so Kovra Connect has no icon there. Open Kovra Connect from your applications to reach it.</translation>
    </message>
    <message id="STR_NO_TRAY_TITLE">
        <source>STR_NO_TRAY_TITLE</source>
        <translation>Kovra Connect is running</translation>
    </message>
    <message id="STR_PASSWORD_NOT_REMEMBERED_TEXT">
        <source>STR_PASSWORD_NOT_REMEMBERED_TEXT</source>
        <translation>Your keyring did not keep the password of %1 (%2). You stay signed in until you log out; next time, sign in again.</translation>
    </message>
    <message id="STR_PASSWORD_NOT_REMEMBERED_TITLE">
        <source>STR_PASSWORD_NOT_REMEMBERED_TITLE</source>
        <translation>Kovra Connect cannot remember your password</translation>
    </message>
    <message id="STR_UNABLE_TO_CONTACT_HELPER_TOOL">
        <source>STR_UNABLE_TO_CONTACT_HELPER_TOOL</source>
        <translation>Kovra Connect cannot reach its service</translation>
    </message>
    <message id="STR_UNABLE_TO_CONTACT_HELPER_TOOL_DETAILS">
        <source>STR_UNABLE_TO_CONTACT_HELPER_TOOL_DETAILS</source>
        <translation>The Kovra Connect service did not tell the application this computer's identity, so signing in cannot go on. Choose Fix to ask the service again.</translation>
    </message>
    <message id="SUPPORT_ATTACH_REPORT">
        <source>SUPPORT_ATTACH_REPORT</source>
        <translation>Attach the support report (status, network details and recent log)</translation>
    </message>
    <message id="SUPPORT_DESCRIPTION_LABEL">
        <source>SUPPORT_DESCRIPTION_LABEL</source>
        <translation>What went wrong?</translation>
    </message>
    <message id="SUPPORT_DESCRIPTION_PLACEHOLDER">
        <source>SUPPORT_DESCRIPTION_PLACEHOLDER</source>
        <translation>What you did, what you expected and what happened instead.</translation>
    </message>
    <message id="SUPPORT_EMAIL_LABEL">
        <source>SUPPORT_EMAIL_LABEL</source>
        <translation>Your e-mail address, for our answer:</translation>
    </message>
    <message id="SUPPORT_EMAIL_PLACEHOLDER">
        <source>SUPPORT_EMAIL_PLACEHOLDER</source>
        <translation>name@example.com</translation>
    </message>
    <message id="SUPPORT_ERROR_DESCRIPTION">
        <source>SUPPORT_ERROR_DESCRIPTION</source>
        <translation>Describe the problem in a few words.</translation>
    </message>
    <message id="SUPPORT_ERROR_EMAIL">
        <source>SUPPORT_ERROR_EMAIL</source>
        <translation>Enter an e-mail address we can answer to.</translation>
    </message>
    <message id="SUPPORT_ERROR_MAIL_CLIENT">
        <source>SUPPORT_ERROR_MAIL_CLIENT</source>
        <translation>Your mail client could not be opened: %1. Save the support report with “Save Support Report As…” and send it to %2 yourself.</translation>
    </message>
    <message id="SUPPORT_ERROR_REPORT">
        <source>SUPPORT_ERROR_REPORT</source>
        <translation>The support report could not be written (%1).</translation>
    </message>
    <message id="SUPPORT_INTRO">
        <source>SUPPORT_INTRO</source>
        <translation>Tell us what happened. Your mail client opens with the message ready to send.</translation>
    </message>
    <message id="SUPPORT_MAIL_BODY">
        <source>SUPPORT_MAIL_BODY</source>
        <translation>%1

Reply to: %2
Status: %3</translation>
    </message>
    <message id="SUPPORT_MAIL_SUBJECT">
        <source>SUPPORT_MAIL_SUBJECT</source>
        <translation>Kovra Connect support request</translation>
    </message>
    <message id="SUPPORT_SEND_BUTTON">
        <source>SUPPORT_SEND_BUTTON</source>
        <translation>Send…</translation>
    </message>
    <message id="SUPPORT_WINDOW_TITLE">
        <source>SUPPORT_WINDOW_TITLE</source>
        <translation>Send a Support Request</translation>
    </message>
    <message id="UNINSTALL_FAILED">
        <source>UNINSTALL_FAILED</source>
        <translation>Kovra Connect could not be uninstalled</translation>
    </message>
    <message id="UNINSTALL_FAILED_INFO">
        <source>UNINSTALL_FAILED_INFO</source>
        <translation>The service could not be removed. Nothing was changed; you are still signed in.</translation>
    </message>
    <message id="UNINSTALL_SUCCEEDED">
        <source>UNINSTALL_SUCCEEDED</source>
        <translation>Kovra Connect was removed from this computer and your account was signed out.</translation>
    </message>
</context>
</TS>
