#pragma once

#include <QObject>
#include <QPointer>
#include <memory>
#include <vector>

class QEvent;

// Takes the user's input (keys, mouse buttons and moves, the wheel, input method text) while a
// step waits in a local event loop, so nothing the user does runs inside that step, and hands
// it back afterwards in the order it came. Shortcuts do not fire meanwhile: the key that would
// have fired one is handed back as a key.
class InputDuringWait : public QObject
{
public:
    struct Input
    {
        QPointer<QObject> receiver;
        std::unique_ptr<QEvent> event;
    };

    // Takes input from construction until take() or destruction.
    InputDuringWait();
    ~InputDuringWait() override;

    // Stops taking input and answers what was taken, oldest first.
    std::vector<Input> take();

    static bool isUserInput(int type);

    // Delivers input held from before the wait (older than anything taken here) while input is
    // taken: it passes, the rest is still taken.
    void deliverOlder(QObject *receiver, QEvent *event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::vector<Input> m_taken;
    bool m_taking = true;
    bool m_delivering = false;
};
