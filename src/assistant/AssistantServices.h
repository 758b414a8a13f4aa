#pragma once

#include "assistant/SignedInUserProvider.h"

#include <QString>
#include <QUrl>
#include <functional>

class SpeechManager;

// What the assistant component uses besides the delegate; every member has a default, so the
// application passes only what it has and tests replace what they need.
struct AssistantServices
{
    // Dictation (the shared one when none).
    SpeechManager *speech = nullptr;
    // The signed-in user (nobody when none).
    SignedInUserProvider signedInUser;
    // Opens an address outside the component (the desktop browser when none).
    std::function<void(const QUrl &)> openExternally;
    // Where new files go (the user's documents folder when empty).
    QString documentsFolder;
};
