/*
 * Gives the notice box its notice flags and messages by relaying the application delegate's toast
 * properties and notices, and adds a notice of its own when a setting cannot be saved. The
 * constructor wires the delegate's signals straight to the NoticeSource signals, so no state is
 * copied. The flag calls then read and clear the delegate's properties by name. A null or vanished
 * delegate reads as no flags raised and no export error.
 */
#include "app/NoticeServices.h"

#include "app/AppDelegate.h"
#include "platform/Preferences.h"

namespace {

// A preference key in words: "com.orvinta.virtualFolders" -> "virtual folders".
QString settingInWords(const QString &key)
{
    if (key.isEmpty())
        return QStringLiteral("all settings");
    // Only the part after the last dot is kept; a key with no dot gives lastIndexOf -1, so mid(0)
    // keeps the whole key.
    const QString name = key.mid(key.lastIndexOf(QLatin1Char('.')) + 1);
    QString words;
    for (qsizetype i = 0; i < name.size(); ++i) {
        // A space goes in only where a capital follows a lower-case letter, so "fontSizeLimit"
        // gives "font size limit" while a run of capitals stays joined.
        if (i > 0 && name.at(i).isUpper() && name.at(i - 1).isLower())
            words += QLatin1Char(' ');
        words += name.at(i).toLower();
    }
    return words;
}

} // namespace

NoticeServices::NoticeServices(AppDelegate *delegate, QObject *parent) : NoticeSource(parent), m_delegate(delegate)
{
    if (!delegate)
        return;
    // The notice box learns that some toast changed and asks isFlagRaised again.
    connect(delegate, &AppDelegate::toastsChanged, this, &NoticeSource::flagsChanged);
    connect(delegate, &AppDelegate::noticeRequested, this, &NoticeSource::noticeRequested);
    connect(delegate, &AppDelegate::noticeWithdrawn, this, &NoticeSource::noticeWithdrawn);
    connect(delegate, &AppDelegate::noticeRevised, this, &NoticeSource::noticeRevised);
    // A setting that could not be written is said once per reason: it holds for this run only.
    connect(&Preferences::standard(), &Preferences::saveFailed, this, [this](const QString &key, const QString &reason) {
        // Keyed by reason, not by key, so a second setting failing for a reason already told stays
        // silent.
        if (m_toldSettingsFailures.contains(reason))
            return;
        m_toldSettingsFailures.insert(reason);
        emit noticeRequested(QStringLiteral("Settings could not be saved to ") + Preferences::standard().filePath()
                                 + QStringLiteral(": ") + reason + QStringLiteral(". The change to ") + settingInWords(key)
                                 + QStringLiteral(" (and any later change that cannot be saved) lasts only until the application quits."),
                             true);
    });
}

bool NoticeServices::isFlagRaised(const QString &flag) const
{
    // The flag name is read as a delegate property; a name with no such property gives an invalid
    // QVariant, which is false.
    return m_delegate && m_delegate->property(flag.toLatin1()).toBool();
}

void NoticeServices::lowerFlag(const QString &flag)
{
    AppDelegate *delegate = m_delegate;
    if (!delegate)
        return;
    // Only these four names are lowered; any other name does nothing. The export error keeps its
    // current message while the flag goes down.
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
