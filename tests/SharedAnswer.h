#pragma once

// The answer of an asynchronous call (a page's script, a dialog, a request), in a slot the
// callback shares with the test. A busy machine may answer after the test stopped waiting and
// went on: the late answer then lands in this slot, which the callback keeps alive, never in a
// stack frame that is gone.
#include <QDeadlineTimer>
#include <QTest>
#include <memory>
#include <optional>

template <typename T>
class SharedAnswer
{
public:
    // The callback to hand to the call: it writes the answer into this slot.
    auto receiver() const
    {
        return [slot = m_slot](const T &answer) { *slot = answer; };
    }

    bool has_value() const { return m_slot->has_value(); }
    explicit operator bool() const { return has_value(); }
    const T &operator*() const { return **m_slot; }
    const T *operator->() const { return &**m_slot; }

    // Forgets the answer, for the next call. The call before keeps its own slot: should it
    // still answer, it is not taken for the next one's answer.
    void reset() { m_slot = std::make_shared<std::optional<T>>(); }

    // Waits until the call has answered; says what it waited for when it never does. (Short
    // waits spin the event loop through the several passes a page's answer takes.)
    bool wait(const char *what, int timeoutMs = 30000) const
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!has_value() && !deadline.hasExpired())
            QTest::qWait(5);
        if (has_value())
            return true;
        qWarning("no answer after %d ms: %s", timeoutMs, what);
        return false;
    }

private:
    std::shared_ptr<std::optional<T>> m_slot = std::make_shared<std::optional<T>>();
};
