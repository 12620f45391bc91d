#pragma once

#include <QByteArray>

// Proof Key for Code Exchange with the S256 method: the authorisation request carries the
// challenge, the token request the verifier, so an authorisation code that another program on
// this machine catches on its way to our loopback listener is of no use to it.
struct KCPKCE {
    // 43 characters of base64url from 32 random bytes of the system's generator.
    QByteArray verifier;
    // base64url of the SHA-256 of the verifier, without padding.
    QByteArray challenge;

    static KCPKCE generate();
    static QByteArray challengeFor(const QByteArray &verifier);
    static constexpr char Method[] = "S256";
};
