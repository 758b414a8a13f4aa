#pragma once

#include "mainwindow/NoticeSource.h"

#include <QPointer>
#include <QSet>

class AppDelegate;

// The notice box's NoticeSource over the delegate: its notice flags are the delegate's toast
// properties ("showExportLoadingToast", "showExportSuccessToast", "showExportErrorToast",
// "showSaveSuccessToast"), and its messages are the delegate's notices and the settings that
// could not be saved (once per reason).
class NoticeServices : public NoticeSource
{
    Q_OBJECT
public:
    explicit NoticeServices(AppDelegate *delegate, QObject *parent = nullptr);

    bool isFlagRaised(const QString &flag) const override;
    void lowerFlag(const QString &flag) override;
    std::optional<QString> exportErrorMessage() const override;

private:
    QPointer<AppDelegate> m_delegate;
    QSet<QString> m_toldSettingsFailures;
};
