/*
 * Exercises the account manager against the fake account service. The tests cover which fields
 * every request carries and in what order, and how the status codes of sign-in, code confirmation,
 * partner sign-in, the two-factor change and sign-out decide success, stored credentials and
 * change notifications. They also cover what happens when the daemon's identifier, the keychain or
 * the stored password is missing or refuses. Each test seeds the defaults, keychain and daemon,
 * builds the manager through the fixture, then waits on the event loop and advances the fake
 * timers.
 */
#include "KCAccountErrors.h"
#include "KCAccountTypes.h"
#include "KCUserAccountManagerFixture.h"

namespace {

// The password holds a plus, an ampersand, a percent sign, a space and a non-ASCII letter, so
// every encoding rule of the form body shows in the checks.
const QString Password = QStringLiteral("p+ss&w%rd ü");

QByteArray statusReply(int status, bool wants2fa = false)
{
    // For example, statusReply(42) gives {"statusCode":42,"wants2fa":false}.
    return QByteArray("{\"statusCode\":") + QByteArray::number(status) + ",\"wants2fa\":" + (wants2fa ? "true" : "false") + "}";
}

QString errorKey(const std::optional<KCError> &error)
{
    // An empty string when there is no error, so a case expecting no error compares equal to an
    // empty expected key.
    return error ? error->userInfo.value(KCAccountErrors::KCErrorKeyKey).toString() : QString();
}

} // namespace

using KCUserAccountManagerTest = KCUserAccountManagerFixture;

TEST_F(KCUserAccountManagerTest, EveryRequestCarriesTheFifteenFieldsInOrder)
{
    createManager();
    // The e-mail has surrounding spaces and capitals; every request carries it trimmed and
    // lowercased.
    signInAs(QStringLiteral("  Alice@Example.org "), Password);
    manager->fetchKovraIdStatus([](qint64, const std::optional<KCError> &) {});
    // The two requests are the sign-in and the status fetch, and both go through the same checks.
    ASSERT_TRUE(waitFor([this] { return service.requests().size() == 2; }));

    // Every request carries these fifteen keys in this exact order; a code check adds vc after
    // them, as a later test shows.
    const QStringList expectedKeys{QStringLiteral("kovraID"), QStringLiteral("password"), QStringLiteral("fb_uha"),
                                   QStringLiteral("MacAddress"), QStringLiteral("UUID"), QStringLiteral("device"),
                                   QStringLiteral("LocalHostname"), QStringLiteral("app"), QStringLiteral("bundleID"),
                                   QStringLiteral("av"), QStringLiteral("mosv"), QStringLiteral("pl"),
                                   QStringLiteral("apnDev"), QStringLiteral("deviceToken"), QStringLiteral("at")};
    for (const KCFakeRecordedRequest &request : service.requests()) {
        SCOPED_TRACE(request.path.toStdString());
        QStringList keys;
        for (const auto &field : request.fields)
            keys.append(field.first);
        EXPECT_EQ(keys, expectedKeys);
        EXPECT_EQ(request.field(QStringLiteral("kovraID")), QStringLiteral("alice@example.org"));
        EXPECT_EQ(request.field(QStringLiteral("MacAddress")), QStringLiteral("001A2B3C4D5E"));
        EXPECT_EQ(request.field(QStringLiteral("UUID")), QStringLiteral("0123456789ABCDEF0123456789ABCDEF"));
        EXPECT_EQ(request.field(QStringLiteral("device")), QStringLiteral("Kitchen PC"));
        // The hostname candidate kitchen is sent as kitchen.local. with the trailing dot.
        EXPECT_EQ(request.field(QStringLiteral("LocalHostname")), QStringLiteral("kitchen.local."));
        EXPECT_EQ(request.field(QStringLiteral("app")), QStringLiteral("Kovra Connect"));
        EXPECT_EQ(request.field(QStringLiteral("bundleID")), QStringLiteral("com.fendrel.Kovra-Connect"));
        EXPECT_EQ(request.field(QStringLiteral("av")), QStringLiteral("3.9.0"));
        EXPECT_EQ(request.field(QStringLiteral("mosv")), QStringLiteral("12.0.0"));
        EXPECT_EQ(request.field(QStringLiteral("pl")), QStringLiteral("mac"));
        EXPECT_EQ(request.field(QStringLiteral("apnDev")), QStringLiteral("0"));
        // No device token is set, so the field is present but empty.
        EXPECT_EQ(request.field(QStringLiteral("deviceToken")), QString());
        EXPECT_EQ(request.field(QStringLiteral("at")), QStringLiteral("1"));
        // The password as the user typed it, percent-encoded in "password"; in "fb_uha" the "+"
        // stays a plus, and only "&" is encoded beyond the host set.
        EXPECT_TRUE(request.body.contains("&password=p%2Bss%26w%25rd%20%C3%BC&")) << request.body.toStdString();
        EXPECT_TRUE(request.body.contains("&fb_uha=p+ss%26w%25rd%20%C3%BC&")) << request.body.toStdString();
        // The body is form-encoded, which matches the encoding checked above.
        EXPECT_EQ(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    }
}

TEST_F(KCUserAccountManagerTest, SignInAnswersFollowTheStatusCode)
{
    const struct {
        const char *name;
        QByteArray reply;
        int httpStatus;
        bool success;
        qint64 status;
        const char *errorKey; // empty: no error
        bool signedIn;
        bool passwordStored;
    } cases[] = {
        {"signed in", statusReply(21), 200, true, 21, "", true, true},
        {"code sent", statusReply(42), 200, true, 42, "", false, false},
        {"rejected", statusReply(19), 200, false, 19, "ERROR_WRONG_KOVRA_ID_OR_PASSWORD", false, false},
        {"wrong password", statusReply(20), 200, false, 20, "ERROR_WRONG_KOVRA_ID_OR_PASSWORD", false, false},
        {"not verified", statusReply(25), 200, false, 25, "ERROR_KOVRA_ID_NOT_VERIFIED", false, true},
        {"other code", statusReply(45), 200, false, 45, "ERROR_UNKNOWN", false, false},
        {"status as text", "{\"statusCode\":\"21\"}", 200, true, 21, "", true, true},
        {"not JSON", "<html>busy</html>", 503, false, 0, "ERROR_UNKNOWN", false, false},
        {"a JSON list", "[21]", 200, false, 0, "ERROR_UNKNOWN", false, false},
        {"truncated", "{\"statusCode\":2", 200, false, 0, "ERROR_UNKNOWN", false, false},
        {"no status", "{}", 200, false, 0, "ERROR_UNKNOWN", false, false},
    };
    // Each case clears the three account keys, the keychain and the spy before building a new
    // manager, so nothing carries over from the case before. The queued reply answers only this
    // sign-in.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Setting a key to an invalid QVariant removes what a previous case stored there.
        sharedDefaults.setObjects({{KCCurrentKovraIDKey, QVariant()}, {KCKovraIDUnverifiedKey, QVariant()}, {KCAuthTypeKey, QVariant()}});
        keychain.items.clear();
        changes->clear();
        createManager();
        service.queueResponse(QStringLiteral("/computer/signin.php"), KCFakeResponse::json(c.reply, c.httpStatus));
        SignInResult result;
        manager->signIn(QStringLiteral("Alice@example.org"), Password, recordInto(result));
        ASSERT_TRUE(waitFor([&result] { return result.done; }));
        EXPECT_EQ(result.success, c.success);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(errorKey(result.error), QString::fromLatin1(c.errorKey));
        if (result.error) {
            EXPECT_EQ(result.error->domain, KCAccountErrorDomain);
        }
        EXPECT_EQ(manager->isSignedIn(), c.signedIn);
        // The password is stored under the lowercased e-mail, although it was typed with a
        // capital. Only 21, 25 and the textual "21" store it, and 25 does so without signing in.
        EXPECT_EQ(keychain.items.contains(QStringLiteral("alice@example.org")), c.passwordStored);
        // Only a sign-in the service accepted is announced, with the new account.
        ASSERT_EQ(changes->size(), c.signedIn ? 1 : 0);
        if (c.signedIn) {
            const QVariantMap userInfo = changes->first().first().toMap();
            EXPECT_TRUE(userInfo.value(KCSignedInKey).toBool());
            const QVariantMap defaults = userInfo.value(KCDefaultsKey).toMap();
            EXPECT_EQ(defaults.value(KCCurrentKovraIDKey).toString(), QStringLiteral("alice@example.org"));
            // Auth type 1 is the value the at field carries for an e-mail and password sign-in in
            // the first test.
            EXPECT_EQ(defaults.value(KCAuthTypeKey).toLongLong(), 1);
            EXPECT_FALSE(defaults.value(KCKovraIDUnverifiedKey).toBool());
        }
    }
}

TEST_F(KCUserAccountManagerTest, TheCodeIsCheckedResentAndAcceptedOnce)
{
    createManager();
    // Answers are queued per path and consumed in order. The sign-in gets 42, asking for a code;
    // the three confirmations get 43, 45 and then 21 with wants2fa; the resend gets 44.
    service.queueResponse(QStringLiteral("/computer/signin.php"), KCFakeResponse::json(statusReply(42)));
    service.queueResponse(QStringLiteral("/computer/signinConfirm.php"), KCFakeResponse::json(statusReply(43)));
    service.queueResponse(QStringLiteral("/computer/signinConfirm.php"), KCFakeResponse::json(statusReply(45)));
    service.queueResponse(QStringLiteral("/computer/resendVerificationCode.php"), KCFakeResponse::json(statusReply(44)));
    service.queueResponse(QStringLiteral("/computer/signinConfirm.php"), KCFakeResponse::json(statusReply(21, true)));

    SignInResult signIn;
    manager->signIn(QStringLiteral("alice@example.org"), Password, recordInto(signIn));
    ASSERT_TRUE(waitFor([&signIn] { return signIn.done; }));
    EXPECT_TRUE(signIn.success);
    EXPECT_EQ(signIn.status, 42);
    // Asking for a code leaves the account signed out until a code is accepted.
    EXPECT_FALSE(manager->isSignedIn());

    const struct {
        const char *name;
        bool resend;
        bool success;
        qint64 status;
        const char *errorKey;
    } steps[] = {
        {"wrong code", false, false, 43, "ERROR_VERIF_CODE_INVALID"},
        {"expired code", false, false, 45, "ERROR_VERIF_CODE_EXPIRED"},
        {"resend failed: a success that carries an error", true, true, 44, "ERROR_VERIF_CODE_RESEND_FAILED"},
        {"right code", false, true, 21, ""},
    };
    // The resend step reports success and still carries ERROR_VERIF_CODE_RESEND_FAILED, so success
    // and error are checked separately.
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        SignInResult result;
        if (step.resend)
            manager->resendVerificationCode(QStringLiteral("alice@example.org"), Password, recordInto(result));
        else
            manager->verifySignIn(QStringLiteral("alice@example.org"), Password, QStringLiteral("123456"), recordInto(result));
        ASSERT_TRUE(waitFor([&result] { return result.done; }));
        EXPECT_EQ(result.success, step.success);
        EXPECT_EQ(result.status, step.status);
        EXPECT_EQ(errorKey(result.error), QString::fromLatin1(step.errorKey));
    }
    EXPECT_TRUE(manager->isSignedIn());
    // wants2fa comes from the final confirmation reply, which set it true.
    EXPECT_TRUE(manager->wants2fa());
    const auto confirm = service.requests(QStringLiteral("/computer/signinConfirm.php"));
    // Three confirmations reached the service; the resend went to its own path.
    ASSERT_EQ(confirm.size(), 3);
    EXPECT_EQ(confirm.last().field(QStringLiteral("vc")), QStringLiteral("123456"));
    // vc is the last field, after the fifteen common ones.
    EXPECT_EQ(confirm.last().fields.last().first, QStringLiteral("vc"));
    // Only the accepted code announced a change; the code request and the refusals announced
    // nothing.
    EXPECT_EQ(changes->size(), 1);
}

TEST_F(KCUserAccountManagerTest, PartnerSignInsKeepTheIdentifierAndUseThePartnerPassword)
{
    createManager();
    SignInResult refused;
    // A kind that is not a partner fails synchronously with status 99 and no error, before any
    // request is sent.
    manager->signInWithPartnerIdentifier(QStringLiteral("whoever"), KCAuthTypeKovraID, recordInto(refused));
    EXPECT_TRUE(refused.done) << "a kind that is not a partner fails at once";
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(refused.status, 99);
    EXPECT_FALSE(refused.error);

    SignInResult apple;
    manager->signInWithPartnerIdentifier(QStringLiteral("001234.ABCdef"), KCAuthTypeApple, recordInto(apple));
    ASSERT_TRUE(waitFor([&apple] { return apple.done; }));
    EXPECT_TRUE(apple.success);
    const auto request = service.requests(QStringLiteral("/computer/signinwpartner.php")).value(0);
    EXPECT_EQ(request.field(QStringLiteral("kovraID")), QStringLiteral("001234.ABCdef"));
    // The partner password is the identifier plus a suffix for the partner: 001234.ABCdef becomes
    // 001234.ABCdef.apple.com, and 1087 for Google becomes 1087.google.com.
    EXPECT_EQ(request.field(QStringLiteral("password")), QStringLiteral("001234.ABCdef.apple.com"));
    EXPECT_EQ(request.field(QStringLiteral("at")), QStringLiteral("2"));
    // Unlike an e-mail, the partner identifier is stored with its case unchanged.
    EXPECT_EQ(sharedDefaults.objectForKey(KCCurrentKovraIDKey).toString(), QStringLiteral("001234.ABCdef"));
    EXPECT_EQ(manager->authType(), KCAuthTypeApple);
    EXPECT_EQ(keychain.items.value(QStringLiteral("001234.ABCdef")), QStringLiteral("001234.ABCdef.apple.com"));

    // A 42 from the partner endpoint is not taken as a code request; it fails as ERROR_UNKNOWN.
    service.queueResponse(QStringLiteral("/computer/signinwpartner.php"), KCFakeResponse::json(statusReply(42)));
    SignInResult google;
    manager->signInWithPartnerIdentifier(QStringLiteral("1087"), KCAuthTypeGoogle, recordInto(google));
    ASSERT_TRUE(waitFor([&google] { return google.done; }));
    EXPECT_FALSE(google.success) << "a code request is not a partner's answer";
    EXPECT_EQ(errorKey(google.error), QStringLiteral("ERROR_UNKNOWN"));
    EXPECT_EQ(service.requests(QStringLiteral("/computer/signinwpartner.php")).last().field(QStringLiteral("password")),
              QStringLiteral("1087.google.com"));
}

TEST_F(KCUserAccountManagerTest, WithoutTheDaemonsIdentifierASignInStopsAfterFourTries)
{
    daemon.forget();
    daemon.knownAfterFetch = 0;
    // Each settings request answers twice, so the test also checks that duplicate answers start no
    // extra tries.
    daemon.answerTwice = true;
    createManager();
    SignInResult result;
    manager->signIn(QStringLiteral("alice@example.org"), Password, recordInto(result));
    for (int attempt = 1; attempt < 4; ++attempt) {
        // Each try fetches the settings once and then arms a single 3-second retry timer. The loop
        // waits for both before advancing the fake clock, so three advances lead to the fourth and
        // last try.
        ASSERT_TRUE(waitFor([this, attempt] { return daemon.fetches == attempt && timers.activeTimerCount() == 1; }));
        EXPECT_FALSE(result.done);
        timers.advance(std::chrono::seconds(3));
    }
    ASSERT_TRUE(waitFor([&result] { return result.done; }));
    // Four fetches in all, although each answered twice.
    EXPECT_EQ(daemon.fetches, 4);
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.status, 99);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code, KCAccountErrorMissingDaemonUUID);
    EXPECT_EQ(missingUUID->size(), 1);
    // No request at all reaches the service while the computer's identifier is unknown.
    EXPECT_TRUE(service.requests().isEmpty()) << "nothing goes out without the computer's identifier";
    EXPECT_FALSE(manager->isSignedIn());
}

TEST_F(KCUserAccountManagerTest, TheIdentifierThatArrivesLaterLetsTheSignInGoOn)
{
    daemon.forget();
    // The first fetch fails and the retry 3 seconds later succeeds, so the sign-in goes on with no
    // missing-identifier notification.
    daemon.knownAfterFetch = 2;
    createManager();
    SignInResult result;
    manager->signIn(QStringLiteral("alice@example.org"), Password, recordInto(result));
    ASSERT_TRUE(waitFor([this] { return timers.activeTimerCount() == 1; }));
    timers.advance(std::chrono::seconds(3));
    ASSERT_TRUE(waitFor([&result] { return result.done; }));
    EXPECT_TRUE(result.success);
    EXPECT_EQ(daemon.fetches, 2);
    EXPECT_EQ(missingUUID->size(), 0);
}

TEST_F(KCUserAccountManagerTest, ARequestWithoutAValidIdentityNeverLeaves)
{
    createManager();
    KCUserAccountManager::Reply reply;
    std::optional<KCError> error;
    bool done = false;
    KCRequestParameters params = manager->authenticationParameters(QStringLiteral("alice@example.org"), Password, 1);
    // The parameters are valid until UUID is replaced with a value that is not hex.
    params.insert(QStringLiteral("UUID"), QStringLiteral("not-hex"));
    manager->sendRequest(manager->createPostURLRequest(service.url(QStringLiteral("/computer/signin.php")), params),
                         [&](const KCUserAccountManager::Reply &r, const std::optional<KCError> &e) {
                             done = true;
                             reply = r;
                             error = e;
                         });
    // The completion has already run inside sendRequest; only the notification is awaited.
    EXPECT_TRUE(done);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, KCAccountErrorMissingServerIdentity);
    ASSERT_TRUE(waitFor([this] { return missingUUID->size() == 1; }));
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(KCUserAccountManagerTest, SignOutFollowsTheServiceOrSignsOutLocally)
{
    const struct {
        const char *name;
        const char *endpoint;
        KCFakeResponse reply;
        bool unverified;
        bool success;
        bool signedOut;
        bool notificationHasOldAccount;
    } cases[] = {
        {"signed out", "/computer/signout.php", KCFakeResponse::json(statusReply(22)), false, true, true, true},
        {"rejected credentials", "/computer/signout.php", KCFakeResponse::json(statusReply(20)), false, true, true, true},
        {"service error", "/computer/signout.php", KCFakeResponse::json(statusReply(500)), false, false, false, false},
        {"no answer", "/computer/signout.php", KCFakeResponse::withFault(KCFakeResponse::Fault::CloseWithoutAnswer), false, false, false, false},
        {"no answer, unverified", "/computer/signout.php", KCFakeResponse::withFault(KCFakeResponse::Fault::CloseWithoutAnswer), true, true, true, true},
        {"every device", "/2FA/signOutAll.php", KCFakeResponse::json(statusReply(22)), false, true, true, false},
    };
    // Each case starts from a signed-in account with a stored password. 22 and 20 both sign out.
    // 500 or a closed connection keep the account and report ERROR_UNKNOWN, unless the account is
    // unverified, in which case it signs out locally. Signing out of every device signs out too,
    // but its notification leaves out the old account.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        keychain.items = {{QStringLiteral("alice@example.org"), Password}};
        sharedDefaults.setObjects({{KCCurrentKovraIDKey, QStringLiteral("alice@example.org")},
                                   {KCKovraIDUnverifiedKey, c.unverified},
                                   {KCAuthTypeKey, qint64(1)}});
        createManager();
        changes->clear();
        service.queueResponse(QString::fromLatin1(c.endpoint), c.reply);
        bool done = false;
        bool success = false;
        std::optional<KCError> error;
        auto completion = [&](bool s, const std::optional<KCError> &e, const KCUserAccountManager::Reply &) {
            done = true;
            success = s;
            error = e;
        };
        // The endpoint name chooses between signing out this device and every device.
        if (QString::fromLatin1(c.endpoint).contains(QStringLiteral("All")))
            manager->signOutAllDevices(completion);
        else
            manager->signOut(completion);
        ASSERT_TRUE(waitFor([&done] { return done; }));
        EXPECT_EQ(success, c.success);
        EXPECT_EQ(!manager->isSignedIn(), c.signedOut);
        // A sign-out clears both the keychain and the current account key; a failed one leaves
        // both in place.
        EXPECT_EQ(keychain.items.isEmpty(), c.signedOut);
        EXPECT_EQ(sharedDefaults.objectForKey(KCCurrentKovraIDKey).isValid(), !c.signedOut);
        if (!c.success) {
            EXPECT_EQ(errorKey(error), QStringLiteral("ERROR_UNKNOWN"));
        }
        ASSERT_EQ(changes->size(), c.signedOut ? 1 : 0);
        if (c.signedOut) {
            const QVariantMap userInfo = changes->first().first().toMap();
            EXPECT_FALSE(userInfo.value(KCSignedInKey).toBool());
            EXPECT_EQ(userInfo.value(KCDefaultsKey).toMap().contains(KCCurrentKovraIDKey), c.notificationHasOldAccount);
        }
    }
}

TEST_F(KCUserAccountManagerTest, WithoutAStoredPasswordNothingIsAskedOrChanged)
{
    // setObject takes the value first and the key second. The account is set while the keychain
    // holds no password for it.
    sharedDefaults.setObject(QStringLiteral("alice@example.org"), KCCurrentKovraIDKey);
    createManager();
    bool signedOut = false;
    manager->signOut([&](bool success, const std::optional<KCError> &error, const KCUserAccountManager::Reply &reply) {
        // Counts as signed out only on success with neither an error nor a reply.
        signedOut = success && !error && !reply;
    });
    qint64 status = -1;
    manager->fetchKovraIdStatus([&status](qint64 s, const std::optional<KCError> &) { status = s; });
    EXPECT_FALSE(signedOut) << "the answers come on a later turn of the loop";
    // Without a password, sign-out succeeds and the status comes back as 22, all without a
    // request, a notification or any change to the stored account.
    ASSERT_TRUE(waitFor([&] { return signedOut && status == 22; }));
    EXPECT_TRUE(service.requests().isEmpty());
    EXPECT_EQ(changes->size(), 0);
    EXPECT_EQ(sharedDefaults.objectForKey(KCCurrentKovraIDKey).toString(), QStringLiteral("alice@example.org"));
}

TEST_F(KCUserAccountManagerTest, AKeychainThatRefusesStillLetsTheSignInFinishAndIsReported)
{
    // Every keychain operation now fails with AccessDenied.
    keychain.failWith = KCUserKeychainError::AccessDenied;
    createManager();
    QSignalSpy notRemembered(manager.get(), &KCUserAccountManager::passwordNotRemembered);
    SignInResult result;
    manager->signIn(QStringLiteral("alice@example.org"), Password, recordInto(result));
    ASSERT_TRUE(waitFor([&result] { return result.done; }));
    EXPECT_TRUE(result.success);
    EXPECT_TRUE(manager->isSignedIn()) << "the password is kept in memory for this run";
    ASSERT_EQ(changes->size(), 1);
    EXPECT_TRUE(changes->first().first().toMap().value(KCSignedInKey).toBool());
    EXPECT_EQ(notRemembered.size(), 0) << "one more try comes first";
    // After 3 seconds of fake time the write is tried once more, and only that second failure
    // raises passwordNotRemembered.
    timers.advance(std::chrono::seconds(3));
    ASSERT_TRUE(waitFor([&notRemembered] { return notRemembered.size() == 1; }));
    EXPECT_EQ(keychain.writes, 2);
}

TEST_F(KCUserAccountManagerTest, TheTwoFactorChangeShowsTheServicesMessageAndMaySignOut)
{
    keychain.items = {{QStringLiteral("alice@example.org"), Password}};
    sharedDefaults.setObjects({{KCCurrentKovraIDKey, QStringLiteral("alice@example.org")}, {KCAuthTypeKey, qint64(1)}});
    createManager();
    // 46 with wants2fa true and a message key; the manager shows an alert and then signs out.
    service.queueResponse(QStringLiteral("/2FA/update2FA.php"),
                          KCFakeResponse::json("{\"statusCode\":46,\"wants2fa\":true,\"message\":\"STR_OPERATION_SUCCESS\"}"));
    QSignalSpy signingOut(manager.get(), &KCUserAccountManager::signedOutAfterTwoFactorChange);
    bool done = false;
    bool success = false;
    manager->update2FAPreference(true, [&](bool s, const std::optional<KCError> &) {
        done = true;
        success = s;
    });
    // The completion and the sign-out signal can arrive on different turns, so the wait needs
    // both.
    ASSERT_TRUE(waitFor([&] { return done && signingOut.size() == 1; }));
    EXPECT_TRUE(success);
    EXPECT_TRUE(manager->wants2fa());
    // The alert was shown once and answered at once with its first button.
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_FALSE(alerts.shown.first().title.isEmpty());
    EXPECT_FALSE(manager->isSignedIn()) << "the account signs in again under the new rule";
    // true is sent as the string 1 in the wants2fa field.
    EXPECT_EQ(service.requests(QStringLiteral("/2FA/update2FA.php")).value(0).field(QStringLiteral("wants2fa")), QStringLiteral("1"));

    bool refused = false;
    // Now that the account is signed out, the change is refused synchronously with error code 0.
    manager->update2FAPreference(false, [&refused](bool s, const std::optional<KCError> &e) { refused = !s && e && e->code == 0; });
    EXPECT_TRUE(refused) << "signed out: refused at once";
}

TEST_F(KCUserAccountManagerTest, AnAccountLeftInTheApplicationsDefaultsMovesOnce)
{
    // The account is seeded only in the application's own defaults, marked unverified and with no
    // auth type.
    standardDefaults.setObjects({{KCCurrentKovraIDKey, QStringLiteral("Old@Example.org")}, {KCKovraIDUnverifiedKey, true}});
    createManager();
    EXPECT_EQ(sharedDefaults.objectForKey(KCCurrentKovraIDKey).toString(), QStringLiteral("Old@Example.org"));
    EXPECT_TRUE(sharedDefaults.objectForKey(KCKovraIDUnverifiedKey).toBool());
    // The move fills in auth type 1, which was not stored in the old location.
    EXPECT_EQ(sharedDefaults.objectForKey(KCAuthTypeKey).toLongLong(), 1);
    EXPECT_FALSE(standardDefaults.objectForKey(KCCurrentKovraIDKey).isValid());
    // lastKovraID gives the lowercased form, although the stored value keeps its capitals.
    EXPECT_EQ(manager->lastKovraID(), QStringLiteral("old@example.org"));
    EXPECT_EQ(changes->size(), 1);
    // The old location is now empty, so a second manager moves nothing and announces no second
    // change.
    createManager();
    EXPECT_EQ(changes->size(), 1);
}
