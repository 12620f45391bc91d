/*
 * Generates a PKCE pair. The verifier is 32 bytes from the system generator, encoded as unpadded
 * base64url. challengeFor hashes that text with SHA-256 and encodes the 32-byte digest the same
 * way.
 */
#include "KCPKCE.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <array>

namespace {

QByteArray base64url(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

} // namespace

KCPKCE KCPKCE::generate()
{
    // Eight 32-bit words give 32 bytes, which become 43 characters without padding.
    std::array<quint32, 8> random{};
    QRandomGenerator::system()->fillRange(random.data(), random.size());
    const QByteArray verifier = base64url(QByteArray(reinterpret_cast<const char *>(random.data()), sizeof(random)));
    return {verifier, challengeFor(verifier)};
}

QByteArray KCPKCE::challengeFor(const QByteArray &verifier)
{
    // The hash is over the verifier's ASCII characters, not over the random bytes they encode.
    return base64url(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256));
}
