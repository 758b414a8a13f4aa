#pragma once

#include <QString>

// The scripts of the assistant page's own: its editor-text request and its sign-in catcher.
namespace AssistantPageScripts {
QString sequenceCodeIntegration();
QString loginInterceptor();
} // namespace AssistantPageScripts
