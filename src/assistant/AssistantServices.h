#pragma once

#include "assistant/AssistantHost.h"
#include "assistant/SignedInUserProvider.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>

class SpeechManager;

// What the assistant component is handed at construction. The application layer fills it (see
// src/app/AssistantServicesProvider.h); every member has a default, so tests replace only what
// they need.
struct AssistantServices
{
    // The application the component works in: its pages, files and proposed changes. Without
    // one the component shows its page but answers no file request.
    QPointer<AssistantHost> host;
    // Dictation (the shared one when none).
    SpeechManager *speech = nullptr;
    // The signed-in user (nobody when none).
    SignedInUserProvider signedInUser;
    // Opens an address outside the component (the desktop browser when none).
    std::function<void(const QUrl &)> openExternally;
    // Where new files go (the user's documents folder when empty).
    QString documentsFolder;
};
