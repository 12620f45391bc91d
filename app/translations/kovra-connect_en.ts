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
    <!-- The welcome guide, the Enable Screen Sharing window and Preferences (app/ui). -->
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
</context>
</TS>
