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
</context>
</TS>
