/*
 * Tests the text helpers around account requests: version comparison, IPv4 address classes, host
 * name normalizing, email cleaning, loosely typed reply fields and form-encoded POST requests. The
 * last test changes the global account service base URL and sets it to an empty string at its end.
 */
#include "KCAccountRequestBuilder.h"
#include "KCAccountReply.h"
#include "KCAccountText.h"
#include "KCHTTPUtils.h"

#include <gtest/gtest.h>

using namespace KCAccountText;

// Versions compare as dot-separated numbers. Missing parts count as zero (1.0 equals 1), trailing
// non-digits in a part are ignored (2.0b1 equals 2.0), and a part without leading digits counts as
// zero (x.1 equals 0.1).
TEST(KCAccountText, VersionsCompareNumberByNumber)
{
    const struct {
        const char *version;
        const char *other;
        int result;
    } cases[] = {
        {"1.10", "1.9", 1},     {"1.0", "1", 0},      {"2.0b1", "2.0", 0}, {"1.2", "1.2.1", -1},
        {"3.9.0", "3.9.0", 0},  {"3.8.9", "3.9.0", -1}, {"3.10.0", "3.9.0", 1}, {"", "0", 0},
        {"x.1", "0.1", 0},      {"10", "9.99", 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(compareVersion(QString::fromLatin1(c.version), QString::fromLatin1(c.other)), c.result) << c.version << " vs " << c.other;
}

TEST(KCAccountText, SharedAddressesAreTheCarrierGradeRangeOnly)
{
    const struct {
        const char *address;
        KCAddressType type;
    } cases[] = {
        {"100.64.0.0", KCAddressType::Shared},     {"100.64.0.1", KCAddressType::Shared},
        {"100.127.255.255", KCAddressType::Shared}, {"100.63.255.255", KCAddressType::Ordinary},
        {"100.128.0.1", KCAddressType::Ordinary},  {"99.64.0.1", KCAddressType::Ordinary},
        {"203.0.113.5", KCAddressType::Ordinary},  {"2001:db8::1", KCAddressType::NotIPv4},
        {"", KCAddressType::NotIPv4},              {"100.64.0", KCAddressType::NotIPv4},
        {"100.64.0.1 ", KCAddressType::NotIPv4},   {"host.example", KCAddressType::NotIPv4},
    };
    for (const auto &c : cases)
        EXPECT_EQ(addressTypeForIPAddress(QString::fromLatin1(c.address)), c.type) << c.address;
    // Full-width digits must not pass as an address.
    EXPECT_FALSE(isSharedAddress(QStringLiteral("１００.64.0.1")));
}

// A name without a dot gets .local, trailing dots collapse to exactly one, and outer whitespace is
// trimmed while inner spaces stay. A name left empty after trimming and dot removal is refused.
TEST(KCAccountText, HostNamesGainLocalAndOneFinalDot)
{
    const struct {
        const char *candidate;
        const char *normalized; // none: unusable
    } cases[] = {
        {"kitchen", "kitchen.local."},
        {"Kitchen PC", "Kitchen PC.local."},
        {"kitchen.local", "kitchen.local."},
        {"kitchen.local.", "kitchen.local."},
        {"kitchen.example.org...", "kitchen.example.org."},
        {"  kitchen \n", "kitchen.local."},
        {"", nullptr},
        {" \t", nullptr},
        {"...", nullptr},
    };
    for (const auto &c : cases) {
        const auto normalized = normalizedHostnameFromCandidate(QString::fromLatin1(c.candidate));
        if (c.normalized)
            EXPECT_EQ(normalized, QString::fromLatin1(c.normalized)) << c.candidate;
        else
            EXPECT_FALSE(normalized) << c.candidate;
    }
    // The first usable candidate wins; when none is usable, a fixed default name comes back.
    EXPECT_EQ(localHostnameWithCandidates({QString(), QStringLiteral("..."), QStringLiteral("den")}), QStringLiteral("den.local."));
    EXPECT_EQ(localHostnameWithCandidates({QString(), QStringLiteral(" ")}), QStringLiteral("Mac.local."));
}

TEST(KCAccountText, EmailsAreTrimmedAndLowerCased)
{
    EXPECT_EQ(sanitizeEmail(QStringLiteral("  Alice@Example.ORG\r\n")), QStringLiteral("alice@example.org"));
    EXPECT_EQ(hexString(QByteArray::fromHex("0aff")), QStringLiteral("0aff"));
}

TEST(KCAccountReply, NumbersMayComeAsText)
{
    using namespace KCAccountReply;
    // status accepts an integer, numeric text, or a double cut to its integer part. A value beyond
    // int range, a list, a missing key or no map at all gives 0.
    EXPECT_EQ(status(QVariantMap{{QStringLiteral("statusCode"), 21}}), 21);
    EXPECT_EQ(status(QVariantMap{{QStringLiteral("statusCode"), QStringLiteral("42")}}), 42);
    EXPECT_EQ(status(QVariantMap{{QStringLiteral("statusCode"), 21.7}}), 21);
    EXPECT_EQ(status(QVariantMap{{QStringLiteral("statusCode"), 1e300}}), 0);
    EXPECT_EQ(status(QVariantMap{{QStringLiteral("statusCode"), QVariantList{21}}}), 0);
    EXPECT_EQ(status(QVariantMap{{QStringLiteral("statusCode"), QStringLiteral("99999999999999999999999")}}), 0);
    EXPECT_EQ(status(QVariantMap{}), 0);
    EXPECT_EQ(status(std::nullopt), 0);
    // wants2fa is true for true, 1 or "yes", and false for "0" or a null value.
    EXPECT_TRUE(wants2fa({{QStringLiteral("wants2fa"), true}}));
    EXPECT_TRUE(wants2fa({{QStringLiteral("wants2fa"), 1}}));
    EXPECT_TRUE(wants2fa({{QStringLiteral("wants2fa"), QStringLiteral("yes")}}));
    EXPECT_FALSE(wants2fa({{QStringLiteral("wants2fa"), QStringLiteral("0")}}));
    EXPECT_FALSE(wants2fa({{QStringLiteral("wants2fa"), QVariant()}}));
}

TEST(KCAccountRequestBuilder, FieldsGoOutInOrderEachEncodedByItsKey)
{
    const QString password = QStringLiteral("a+b&c%d e=ü/");
    const KCRequestParameters params{
        {QStringLiteral("kovraID"), QStringLiteral("alice@example.org")},
        {QStringLiteral("password"), password},
        {QStringLiteral("fb_uha"), password},
        {QStringLiteral("wants2fa"), 1},
        {QStringLiteral("flag"), true},
    };
    // Each value is percent-encoded by its own key's rule. password escapes +, = and /, while
    // fb_uha keeps + and = as they are. Booleans and integers go out as 1, and the list order is
    // kept.
    EXPECT_EQ(KCAccountRequestBuilder::formBody(params),
              QByteArray("kovraID=alice@example.org"
                         "&password=a%2Bb%26c%25d%20e%3D%C3%BC%2F"
                         "&fb_uha=a+b%26c%25d%20e=%C3%BC%2F"
                         "&wants2fa=1&flag=1"));
}

TEST(KCAccountRequestBuilder, ARequestUnderTheServiceNeedsAValidServerIdentity)
{
    KCHTTPUtils::setAccountServiceBaseURL(QStringLiteral("https://accounts.example/app/6.0"));
    const QString url = QStringLiteral("https://accounts.example/app/6.0/computer/signin.php");
    const KCRequestParameters valid{{QStringLiteral("UUID"), QStringLiteral("0123456789abcdef0123456789ABCDEF")},
                                    {QStringLiteral("bundleID"), QStringLiteral("com.fendrel.Kovra-Connect")}};
    const KCRequestParameters noUUID{{QStringLiteral("UUID"), QString()}, {QStringLiteral("bundleID"), QStringLiteral("com.fendrel.Kovra-Connect")}};
    // A request under the service base URL needs a non-empty UUID. The valid one gets the form
    // content type and a 60000 ms transfer timeout, while an empty UUID makes the builder return
    // nothing.
    const auto request = KCAccountRequestBuilder::createPostURLRequest(url, valid);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->networkRequest.rawHeader("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    EXPECT_EQ(request->networkRequest.transferTimeout(), 60000);
    EXPECT_FALSE(KCAccountRequestBuilder::createPostURLRequest(url, noUUID));
    // Elsewhere than the service, no identity is needed.
    EXPECT_TRUE(KCAccountRequestBuilder::createPostURLRequest(QStringLiteral("https://accounts.example/auth/apple/validate/index.php"), noUUID));
    KCHTTPUtils::setAccountServiceBaseURL(QString());
}
