#pragma once

#include <QString>
#include <QVariant>

#include <optional>
#include <variant>

// The account service's answer to a Sign in with Apple callback it was asked to validate: a JSON
// object with a boolean "success" and, optionally, the strings "user_id" and "error".
struct AuthValidateResponse {
    bool success = false;
    std::optional<QString> user_id;
    std::optional<QString> error;

    // The answer from parsed JSON, or why it is not one: not an object, no boolean "success", or
    // "user_id" or "error" present with another kind than a string (null counts as absent).
    static std::variant<AuthValidateResponse, QString> decode(const QVariant &json);
};
