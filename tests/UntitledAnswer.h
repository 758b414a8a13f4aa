#pragma once

// Answers the question asked before a file opens over the untitled document's text, for as
// long as it lives, with `answer` (which the test may change); `asked` lists the file each
// question named.
#include "documents/UntitledTextPrompt.h"

#include <QStringList>

class UntitledAnswer
{
public:
    explicit UntitledAnswer(UntitledTextPrompt::Answer given) : answer(given)
    {
        UntitledTextPrompt::setPresenter([this](const QString &opening, QWidget *, UntitledTextPrompt::Completion done) {
            asked << opening;
            done(answer);
        });
    }
    ~UntitledAnswer() { UntitledTextPrompt::setPresenter({}); }
    UntitledAnswer(const UntitledAnswer &) = delete;
    UntitledAnswer &operator=(const UntitledAnswer &) = delete;

    UntitledTextPrompt::Answer answer;
    QStringList asked;
};
