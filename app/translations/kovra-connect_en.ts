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
    <!-- The sign-in windows, the code sheet, the welcome guide's sign-in page, Apple and Google sign-in. -->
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
</context>
</TS>
