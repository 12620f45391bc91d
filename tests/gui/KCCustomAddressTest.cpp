// The public address of manual port mapping: what counts as one, what is private, and a URL
// standing for its host.

#include "KCCustomAddress.h"

#include <gtest/gtest.h>

using KCCustomAddress::Verdict;

// Each case runs two steps in order: reducedToHost turns the typed text into the address to check,
// or none, and validate judges only that result. So a row fixes what each step gives on its own,
// and a URL row's verdict is that of its host.
TEST(KCCustomAddress, TypedTextBecomesTheAddressThatIsCheckedAndEachGetsItsVerdict)
{
    const QString huge(100000, QLatin1Char('a'));
    const struct {
        QString typed;
        // std::nullopt is no address at all, as opposed to an empty string; validate must call it
        // Valid, as the empty and blank rows show.
        std::optional<QString> address;
        Verdict verdict;
    } cases[] = {
        {QStringLiteral("192.168.1.20"), QStringLiteral("192.168.1.20"), Verdict::Private},
        {QStringLiteral("10.1.2.3"), QStringLiteral("10.1.2.3"), Verdict::Private},
        {QStringLiteral("172.16.0.1"), QStringLiteral("172.16.0.1"), Verdict::Private},
        {QStringLiteral("172.31.255.255"), QStringLiteral("172.31.255.255"), Verdict::Private},
        {QStringLiteral("::ffff:192.168.1.20"), QStringLiteral("::ffff:192.168.1.20"), Verdict::Private},
        {QStringLiteral("203.0.113.5"), QStringLiteral("203.0.113.5"), Verdict::Valid},
        {QStringLiteral("172.32.0.1"), QStringLiteral("172.32.0.1"), Verdict::Valid},
        // The dotted pattern alone decides for four numbers, as the service always took them.
        {QStringLiteral("999.1.1.1"), QStringLiteral("999.1.1.1"), Verdict::Valid},
        {QStringLiteral("2001:db8::1"), QStringLiteral("2001:db8::1"), Verdict::Valid},
        {QStringLiteral("home.example.org"), QStringLiteral("home.example.org"), Verdict::Valid},
        {QStringLiteral("  203.0.113.5 \t"), QStringLiteral("203.0.113.5"), Verdict::Valid},
        // A URL stands for its host.
        {QStringLiteral("https://203.0.113.5:8443/some/path?x=1#top"), QStringLiteral("203.0.113.5"), Verdict::Valid},
        {QStringLiteral("vnc://home.example.org:5900"), QStringLiteral("home.example.org"), Verdict::Valid},
        {QStringLiteral("http://[2001:db8::1]:5900/"), QStringLiteral("2001:db8::1"), Verdict::Valid},
        {QStringLiteral("http://192.168.1.20/"), QStringLiteral("192.168.1.20"), Verdict::Private},
        {QStringLiteral("https://b\u00fccher.example/"), QStringLiteral("xn--bcher-kva.example"), Verdict::Valid},
        {QStringLiteral("ftp://"), std::nullopt, Verdict::Valid},
        // Nothing at all is no address, which is valid: the daemon takes the router's.
        {QString(), std::nullopt, Verdict::Valid},
        {QStringLiteral("   "), std::nullopt, Verdict::Valid},
        // More than an address, or not one.
        {QStringLiteral("203.0.113.5:5900"), QStringLiteral("203.0.113.5:5900"), Verdict::Malformed},
        {QStringLiteral("example.org:5900"), QStringLiteral("example.org:5900"), Verdict::Malformed},
        {QStringLiteral("203.0.113.5/24"), QStringLiteral("203.0.113.5/24"), Verdict::Malformed},
        {QStringLiteral("user@example.org"), QStringLiteral("user@example.org"), Verdict::Malformed},
        {QStringLiteral("fe80::1%eth0"), QStringLiteral("fe80::1%eth0"), Verdict::Malformed},
        {QStringLiteral("203.0.113.5 example.org"), QStringLiteral("203.0.113.5 example.org"), Verdict::Malformed},
        {QStringLiteral("a\u0001b.example"), QStringLiteral("a\u0001b.example"), Verdict::Malformed},
        {QStringLiteral("mailto:someone@example.org"), QStringLiteral("mailto:someone@example.org"), Verdict::Malformed},
        {huge, huge, Verdict::Malformed},
        {QStringLiteral("https://") + huge, std::nullopt, Verdict::Valid},
    };
    for (const auto &c : cases) {
        // The trace shows at most 60 characters of the typed text, so the huge case does not flood
        // the failure output; the printed address below is cut the same way.
        SCOPED_TRACE(c.typed.left(60).toStdString());
        const std::optional<QString> address = KCCustomAddress::reducedToHost(c.typed);
        // An absent address prints as "(none)", so a mismatch between no address and an empty one
        // can be told apart in the message.
        EXPECT_EQ(address, c.address) << address.value_or(QStringLiteral("(none)")).left(60).toStdString();
        EXPECT_EQ(KCCustomAddress::validate(address), c.verdict);
    }
}
