#pragma once

#include <QObject>
#include <QTimer>

// When the current document's recovery copy is written while it is being edited: once edits
// have paused for the quiet delay, and while they keep coming at least every ceiling interval.
// Whatever cancels the pending quiet-delay write (a save, a switch, a copy written now) cancels
// the ceiling write too. Used by CurrentFileKeeper, which does the writing when `due` fires.
class RecoverySchedule : public QObject
{
    Q_OBJECT
public:
    static constexpr int quietDelayMs = 3000;
    static constexpr int ceilingMs = 3000;

    explicit RecoverySchedule(QObject *parent = nullptr);

    // An edit came: the quiet delay starts again; the ceiling keeps running from the first edit.
    void editCame();
    // Nothing is to be written: both writes are off.
    void cancel();
    // The pending quiet-delay write is no longer needed (the ceiling write then does nothing).
    void cancelQuietDelay();
    bool isPending() const { return m_quiet.isActive(); }

signals:
    // The recovery copy is to be written now.
    void due();

private:
    QTimer m_quiet;
    QTimer m_ceiling;
};
