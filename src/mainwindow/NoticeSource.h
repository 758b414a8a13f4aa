#pragma once

#include <QObject>
#include <QString>
#include <optional>

// Where the window's notices come from: the named notice flags the application raises (an export
// in progress, done or failed; a file saved) and the messages it asks the window to show. The
// notice box (ToastView) reads the flags and lowers a flag when its notice goes. The application
// layer implements it over its delegate (NoticeServices in src/app).
class NoticeSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isFlagRaised(const QString &flag) const = 0;
    virtual void lowerFlag(const QString &flag) = 0;
    // The message of a failed export, when it gave one.
    virtual std::optional<QString> exportErrorMessage() const = 0;

signals:
    // A flag went up or down.
    void flagsChanged();
    // A message for the window; `error` for failures; `lasting` when it stays until dismissed.
    void noticeRequested(const QString &message, bool error, bool lasting = false);
    // A message no longer holds (what it named was settled): it goes from the window, shown or
    // waiting to be shown again.
    void noticeWithdrawn(const QString &message);
    // A message holds only in part now: where it is shown or waiting, it says `now` instead (one
    // dismissed stays dismissed).
    void noticeRevised(const QString &message, const QString &now);
};
