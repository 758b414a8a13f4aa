#pragma once

#include <QString>
#include <optional>

// The signed-in user, whichever provider signed them in.
struct GoogleUser
{
    QString id;
    QString email;
    std::optional<QString> name;
    std::optional<QString> picture; // address of the user's picture

    // What the account views show: the name when there is one (even an empty one), else the e-mail.
    QString displayText() const { return name ? *name : email; }
    bool operator==(const GoogleUser &other) const = default;
};
