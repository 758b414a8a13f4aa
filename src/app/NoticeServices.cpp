#include "app/NoticeServices.h"

#include "app/AppDelegate.h"

NoticeServices::NoticeServices(AppDelegate *delegate, QObject *parent) : NoticeSource(parent), m_delegate(delegate)
{
    if (!delegate)
        return;
    connect(delegate, &AppDelegate::toastsChanged, this, &NoticeSource::flagsChanged);
    connect(delegate, &AppDelegate::noticeRequested, this, &NoticeSource::noticeRequested);
}

bool NoticeServices::isFlagRaised(const QString &flag) const
{
    return m_delegate && m_delegate->property(flag.toLatin1()).toBool();
}

void NoticeServices::lowerFlag(const QString &flag)
{
    AppDelegate *delegate = m_delegate;
    if (!delegate)
        return;
    if (flag == QLatin1String("showExportLoadingToast"))
        delegate->setShowExportLoadingToast(false);
    else if (flag == QLatin1String("showExportSuccessToast"))
        delegate->setShowExportSuccessToast(false);
    else if (flag == QLatin1String("showExportErrorToast"))
        delegate->setShowExportErrorToast(false, delegate->exportErrorMessage());
    else if (flag == QLatin1String("showSaveSuccessToast"))
        delegate->setShowSaveSuccessToast(false);
}

std::optional<QString> NoticeServices::exportErrorMessage() const
{
    return m_delegate ? m_delegate->exportErrorMessage() : std::nullopt;
}
