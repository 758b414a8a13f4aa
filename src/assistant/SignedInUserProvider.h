#pragma once

#include <QString>
#include <functional>
#include <optional>

// Who is signed in, as the assistant page is told: the account's identifier and e-mail.
struct SignedInUser
{
    QString id;
    QString email;
};

// Answers the signed-in user, or none while nobody is signed in. The account manager supplies
// one; without it nobody is signed in.
using SignedInUserProvider = std::function<std::optional<SignedInUser>()>;
