#pragma once

#include "platform/FileIdentity.h"

#include <QString>
#include <functional>

class AssistantHost;

// Saves the editor page's text to a file whose change the assistant proposed: the change is
// marked applied and the file unmarked only once the write has succeeded. The editor text is
// written only while that file is still the current one, so one file's text never lands in
// another. The completion gets the outcome and, on failure, the reason. A save the page asked
// for names the file the pages' gate passed: the text goes into that very file or nowhere.
void saveAssistantChange(AssistantHost *host, const QString &path,
                         std::function<void(bool saved, const QString &reason)> completion,
                         const std::optional<FileIdentity> &onlyFile = std::nullopt);
