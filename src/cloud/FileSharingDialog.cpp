/*
 * Drives a dialog that shows and changes how one file is shared: a link with its permission,
 * optional password and expiry, and invitations to people by e-mail. Each action sets a busy flag,
 * clears the error, calls changed(), asks the FileSharingManager, and updates the state fields in
 * the callback. changed() emits stateChanged, which is connected queued to render(), so the screen
 * is redrawn after the handler returns. Share information is read on the first show and again
 * after invitations, permission changes and removals. Link requests are bracketed by
 * linkRequestStarted and linkAnswerArrived, and linkStateKnown gates every link action; a sign-out
 * or session change clears the account's state through forgetAccount.
 */
#include "cloud/FileSharingDialog.h"

#include "platform/OutsideText.h"

#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

FileSharingDialog::FileSharingDialog(const QString &fileIdentifier, const QString &name, FileSharingManager *manager,
                                     QWidget *parent)
    : QDialog(parent), fileId(fileIdentifier), fileName(name), sharingManager(manager)
{
    // The title names the file, so two files of the same name are never mixed up here.
    setWindowTitle(name.isEmpty() ? tr("Share File") : OutsideText::windowTitle(tr("Share “%1”").arg(name)));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(560);
    setMinimumHeight(560);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Queued, so a handler can change several fields and call changed() more than once before
    // render() sees them; each emit queues its own render.
    connect(this, &FileSharingDialog::stateChanged, this, &FileSharingDialog::render, Qt::QueuedConnection);
    // What it shows, and the file id it asks with, belong to the session signed in now.
    manager->bindToSession(this);
    connect(manager, &FileSharingManager::accountSignedOut, this, [this]() {
        forgetAccount(tr("You have been signed out. Sign in again to see and change how this file is shared."));
    });
    connect(manager, &FileSharingManager::sessionReplaced, this, [this]() {
        forgetAccount(SharingError(SharingError::Case::sessionChanged).localizedDescription());
    });
    // Shows the empty state at once; the first read of share information waits for showEvent.
    render();
}

// Clears what was read from or typed for the old session's link, including a typed password, so
// none of it carries over to the next account; the reason becomes the error shown.
void FileSharingDialog::forgetAccount(const QString &why)
{
    shareInfo.reset();
    linkNotice.reset();
    linkPermission = SharePermission::view;
    linkPassword.clear();
    requiresPassword = false;
    showPassword = false;
    expiresAt.reset();
    showExpiryPicker = false;
    selectedExpiryPreset.reset();
    errorMessage = why;
    changed();
}

void FileSharingDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The share information is read on the first show only; showing the dialog again keeps what is
    // on screen.
    if (!m_loadedOnce) {
        m_loadedOnce = true;
        loadShareInfo(true);
    }
}

void FileSharingDialog::changed()
{
    emit stateChanged();
}

// When the server's outcome is unknown or the file was not found, the share information is read
// again so the dialog matches the server, with this message kept.
void FileSharingDialog::fail(const SharingError &error)
{
    // The sign-out has been said (forgetAccount), and nothing of that session is read again.
    if (error.endedSession())
        return;
    errorMessage = error.localizedDescription();
    if (error.stateUnknown() || error.kind() == SharingError::Case::fileNotFound)
        reread();
}

void FileSharingDialog::reread()
{
    // Quietly, and keeping the failure on screen: the dialog shows what the server holds, with
    // the reason it had to look again.
    linkRequestStarted();
    // Neither isLoading nor errorMessage is touched here, so the failure that caused the reread
    // stays on screen, and a failed reread adds no second message.
    sharingManager->getShareInfo(fileId, this, [this](const SharingResult<FileShareInfo> &result) {
        linkAnswerArrived();
        if (result.ok())
            applyShareInfo(*result.value);
        changed();
    });
}

// showLoading is false after a removal, so the list refreshes without the loading state; any
// earlier error is cleared first.
void FileSharingDialog::loadShareInfo(bool showLoading)
{
    isLoading = showLoading;
    errorMessage.reset();
    linkRequestStarted();
    changed();
    sharingManager->getShareInfo(fileId, this, [this](const SharingResult<FileShareInfo> &result) {
        linkAnswerArrived();
        if (result.ok())
            applyShareInfo(*result.value);
        else if (!result.error->endedSession()) // else the sign-out has been said
            errorMessage = result.error->localizedDescription(); // reading it again is "Try Again"
        isLoading = false;
        changed();
    });
}

void FileSharingDialog::applyShareInfo(const FileShareInfo &info)
{
    // m_invitedInDoubt holds addresses whose invitation answer was lost; those now listed as
    // collaborators leave the pending tokens, the rest stay ready to send again, and the doubt
    // list is emptied either way.
    shareInfo = info;
    // Invited after all: they are collaborators now, no longer ready to send.
    for (const FileAccess &access : info.sharedUsers)
        for (const QString &email : std::as_const(m_invitedInDoubt))
            if (email.compare(access.email, Qt::CaseInsensitive) == 0) {
                emailTokens.removeAll(email);
                emailPermissions.remove(email);
            }
    m_invitedInDoubt.clear();
    if (info.shareLink)
        applyLinkFields(*info.shareLink);
}

// Copies the server's link settings into the editable fields; the expiry picker is shown exactly
// when the link has an expiry, and the preset label comes from the time left.
void FileSharingDialog::applyLinkFields(const ShareLinkResponse &link)
{
    linkPermission = link.permission;
    requiresPassword = link.hasPassword;
    // The server never tells the password; a link without one has none to show.
    if (!link.hasPassword)
        linkPassword.clear();
    expiresAt = link.expiresAt;
    showExpiryPicker = link.expiresAt.has_value();
    selectedExpiryPreset = expiryPresetLabel(link.expiresAt);
}

void FileSharingDialog::createLink()
{
    performLinkAction(false);
}

void FileSharingDialog::resetLink()
{
    performLinkAction(true);
}

void FileSharingDialog::performLinkAction(bool reset)
{
    // A new link replaces the one the server holds: only from a known state, one at a time.
    if (!linkStateKnown() || (!reset && shareInfo->shareLink))
        return;
    // The server never tells a link's password, so a reset can keep it only when it is typed
    // again (or a new one chosen); without it the new link would go out unprotected.
    if (shareInfo->shareLink && shareInfo->shareLink->hasPassword && requiresPassword && linkPassword.isEmpty()) {
        linkNotice = tr("The link has a password. Type it again, or choose a new one, before resetting the link; "
                        "otherwise the new link would have none. To reset it without a password, turn "
                        "“Require Password” off first.");
        changed();
        return;
    }
    isLoading = true;
    errorMessage.reset();
    linkNotice.reset();
    linkRequestStarted();
    changed();
    // A password goes only when the switch is on and the field has text, and an expiry only while
    // the picker is shown; with the switch on and the field empty, no password is sent.
    const std::optional<QString> password =
        requiresPassword && !linkPassword.isEmpty() ? std::optional<QString>(linkPassword) : std::nullopt;
    const std::optional<QDateTime> expiry = showExpiryPicker ? expiresAt : std::nullopt;
    sharingManager->createShareLink(fileId, linkPermission, password, expiry, this,
                                    [this, sentPassword = password.has_value(), sentExpiry = expiry.has_value()](
                                        const SharingResult<ShareLinkResponse> &result) {
                                        linkAnswerArrived();
                                        if (result.ok())
                                            applyCreatedLink(*result.value, sentPassword, sentExpiry);
                                        else
                                            fail(*result.error);
                                        isLoading = false;
                                        changed();
                                    });
}

void FileSharingDialog::applyCreatedLink(const ShareLinkResponse &link, bool sentPassword, bool sentExpiry)
{
    // When share information was never read, a minimal record is built holding only this link and
    // no collaborators.
    if (shareInfo)
        shareInfo->shareLink = link;
    else
        shareInfo = FileShareInfo{fileId, link, {}};
    const bool lostPassword = sentPassword && !link.hasPassword;
    const bool lostExpiry = sentExpiry && !link.expiresAt;
    if (!lostPassword && !lostExpiry) {
        applyLinkFields(link);
        return;
    }
    // The server made the link with less protection than it was asked for: say so, and keep the
    // settings as chosen so that "Save Changes" asks for them again.
    linkPermission = link.permission;
    // For example, a password sent but missing from the answer, with the expiry kept, gives "its
    // password".
    const QString missing = lostPassword && lostExpiry ? tr("its password and expiry date")
                            : lostPassword             ? tr("its password")
                                                       : tr("its expiry date");
    linkNotice = tr("The server made the new link without %1. Choose “Save Changes” to send %1 again before "
                    "you share the link.")
                     .arg(missing);
}

void FileSharingDialog::disableLink()
{
    // There is nothing to delete unless the link state is known and a link exists.
    if (!linkStateKnown() || !shareInfo->shareLink)
        return;
    isLoading = true;
    errorMessage.reset();
    linkNotice.reset();
    linkRequestStarted();
    changed();
    sharingManager->deleteShareLink(fileId, this, [this](const SharingResult<bool> &result) {
        linkAnswerArrived();
        if (result.ok()) {
            if (shareInfo)
                shareInfo->shareLink.reset();
        } else {
            fail(*result.error);
        }
        isLoading = false;
        changed();
    });
}

void FileSharingDialog::saveLinkChanges()
{
    if (!linkStateKnown() || !shareInfo->shareLink)
        return;
    isUpdatingLinkPermission = true;
    errorMessage.reset();
    linkNotice.reset();
    linkRequestStarted();
    changed();
    UpdateShareLinkRequest request;
    request.permission = linkPermission;
    request.password = requiresPassword && !linkPassword.isEmpty() ? std::optional<QString>(linkPassword) : std::nullopt;
    request.expiresAt = showExpiryPicker ? expiresAt : std::nullopt;
    request.revoke = false;
    // Always set, so with the picker hidden the update carries no expiry date.
    request.shouldUpdateExpiresAt = true;
    // A link that keeps its password switch on while the field is left empty keeps the password
    // it has on the server (the field is never filled from the server): the key is left out.
    request.shouldUpdatePassword = !(requiresPassword && linkPassword.isEmpty() && shareInfo->shareLink->hasPassword);
    sharingManager->updateShareLink(fileId, request, this, [this](const SharingResult<ShareLinkResponse> &result) {
        linkAnswerArrived();
        if (result.ok())
            applyUpdatedLink(*result.value);
        else
            fail(*result.error);
        isUpdatingLinkPermission = false;
        changed();
    });
}

void FileSharingDialog::applyUpdatedLink(const ShareLinkResponse &link)
{
    // The share information may have been cleared while the request ran, for instance by
    // forgetAccount; then the answer is dropped.
    if (!shareInfo)
        return;
    shareInfo->shareLink = link;
    applyLinkFields(link);
}

void FileSharingDialog::sendInvitations()
{
    if (emailTokens.isEmpty())
        return;
    isSharingWithUsers = true;
    errorMessage.reset();
    changed();
    QList<ShareWithUsersRequest::UserPermission> users;
    // Each address goes with the permission chosen for it, or view when none was recorded.
    for (const QString &email : emailTokens)
        users.append({email, emailPermissions.value(email, SharePermission::view)});
    sharingManager->shareWithUsers(fileId, users, this, [this](const SharingResult<QList<FileAccess>> &result) {
        // On success the pending addresses are cleared and the share information read again, which
        // lists the new collaborators.
        if (result.ok()) {
            emailTokens.clear();
            emailPermissions.clear();
            emailInputProblem.reset(); // it spoke of an earlier addition
            isSharingWithUsers = false;
            loadShareInfo(true);
            return;
        }
        // Lost on its way back: the share information read again says who was invited.
        if (result.error->stateUnknown())
            m_invitedInDoubt = emailTokens;
        fail(*result.error);
        isSharingWithUsers = false;
        changed();
    });
}

void FileSharingDialog::changeUserPermission(const QString &accessId, SharePermission permission)
{
    // Keyed by access id, so several rows can show as busy at once; each flag is cleared when its
    // own answer arrives.
    isUpdatingUserPermission[accessId] = true;
    errorMessage.reset();
    changed();
    sharingManager->updateUserAccess(fileId, accessId, permission, this, [this, accessId](const SharingResult<FileAccess> &result) {
        if (result.ok())
            loadShareInfo(true);
        else
            fail(*result.error);
        isUpdatingUserPermission[accessId] = false;
        changed();
    });
}

void FileSharingDialog::removeCollaborator(const QString &accessId)
{
    removingUserAccessId = accessId;
    errorMessage.reset();
    changed();
    sharingManager->removeUserAccess(fileId, accessId, this, [this](const SharingResult<bool> &result) {
        // Cleared before the result is handled, so the row stops showing as busy whether the
        // removal worked or not.
        removingUserAccessId.reset();
        if (result.ok())
            loadShareInfo(false);
        else
            fail(*result.error);
        changed();
    });
}

void FileSharingDialog::addEmailTokens()
{
    // Anchored, so a whole piece must match: a local part, "@", a domain, a dot and an ending of 2
    // to 64 letters.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,64}")));
    const QString input = emailInput.trimmed();
    emailInputProblem.reset();
    if (input.isEmpty()) {
        changed();
        return;
    }
    int added = 0;
    QStringList invalid;
    for (const QString &raw : input.split(QLatin1Char(','))) {
        const QString piece = raw.trimmed();
        if (piece.isEmpty() || emailTokens.contains(piece))
            continue;
        if (!pattern.match(piece).hasMatch()) {
            invalid << piece;
            continue;
        }
        emailTokens.append(piece);
        emailPermissions.insert(piece, SharePermission::view);
        ++added;
    }
    // An address that cannot be used is named beside the field, never dropped without a word.
    if (!invalid.isEmpty())
        emailInputProblem = (invalid.size() == 1 ? tr("“%1” is not a valid e-mail address.")
                                                 : tr("These are not valid e-mail addresses: %1."))
                                .arg(invalid.size() == 1 ? invalid.first() : invalid.join(QStringLiteral(", ")));
    // The field is emptied only when at least one address was added; when none was, the text stays
    // for correcting.
    if (added > 0)
        emailInput.clear();
    changed();
}

void FileSharingDialog::removeEmailToken(const QString &email)
{
    emailTokens.removeAll(email);
    emailPermissions.remove(email);
    changed();
}

void FileSharingDialog::applyExpiryPreset(const QString &title, int seconds)
{
    selectedExpiryPreset = title;
    // The expiry counts from the current UTC time, not from any expiry set before.
    expiresAt = QDateTime::currentDateTimeUtc().addSecs(seconds);
    changed();
}

void FileSharingDialog::selectCustomExpiry()
{
    // Custom keeps an existing expiry and starts one at the default only when none is set.
    selectedExpiryPreset = QStringLiteral("Custom");
    if (!expiresAt)
        expiresAt = QDateTime::currentDateTimeUtc().addSecs(defaultExpirySeconds);
    changed();
}

void FileSharingDialog::setRequiresPassword(bool on)
{
    if (requiresPassword == on)
        return;
    requiresPassword = on;
    if (!on)
        linkPassword.clear();
    linkNotice.reset();
    changed();
}

void FileSharingDialog::setShowExpiryPicker(bool on)
{
    if (showExpiryPicker == on)
        return;
    showExpiryPicker = on;
    // Turning the picker off drops the expiry and its label; turning it on with none set labels it
    // "7 Days" and sets the default expiry.
    if (!on) {
        expiresAt.reset();
        selectedExpiryPreset.reset();
    } else if (!expiresAt) {
        selectedExpiryPreset = QStringLiteral("7 Days");
        expiresAt = QDateTime::currentDateTimeUtc().addSecs(defaultExpirySeconds);
    }
    changed();
}

QDateTime FileSharingDialog::customExpiryDate() const
{
    // Offers the stored expiry or, without one, the default counted from now, without storing it.
    return expiresAt.value_or(QDateTime::currentDateTimeUtc().addSecs(defaultExpirySeconds));
}

void FileSharingDialog::storeCustomExpiryDate(const QDateTime &date)
{
    // Stored in UTC, and the label is worked out again, so a date picked near a preset shows that
    // preset.
    expiresAt = date.toUTC();
    selectedExpiryPreset = expiryPresetLabel(expiresAt);
}

void FileSharingDialog::setCustomExpiryDate(const QDateTime &date)
{
    storeCustomExpiryDate(date);
    changed();
}

std::optional<QString> FileSharingDialog::expiryPresetLabel(const std::optional<QDateTime> &date)
{
    if (!date)
        return std::nullopt;
    // Seconds from now to the date, matched to a preset within 300 seconds: a date 86,300 s away
    // gives |86300 − 86400| = 100, so "1 Day"; past dates are negative and fall through to
    // "Custom".
    const double d = QDateTime::currentDateTimeUtc().msecsTo(*date) / 1000.0;
    if (std::abs(d - 3600) < 300)
        return QStringLiteral("1 Hour");
    if (std::abs(d - 86400) < 300)
        return QStringLiteral("1 Day");
    if (std::abs(d - 604800) < 300)
        return QStringLiteral("7 Days");
    return QStringLiteral("Custom");
}

QString FileSharingDialog::generateLinkPassword()
{
    static const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!@#$%^&*");
    QString password;
    // Twelve characters, each drawn from the alphabet with an index below its size from the system
    // generator.
    for (int i = 0; i < 12; ++i)
        password.append(alphabet.at(int(QRandomGenerator::system()->bounded(quint32(alphabet.size())))));
    return password;
}

QString FileSharingDialog::shareLinkAddress(const ShareLinkResponse &link) const
{
    QString base = sharingManager->apiBaseURL();
    // Every "/api" in the base is removed, not only a trailing one, before "/dashboard/" and the
    // link's token are appended.
    base.remove(QStringLiteral("/api"));
    return base + QStringLiteral("/dashboard/") + link.token;
}

void FileSharingDialog::copyShareLink()
{
    if (!shareInfo || !shareInfo->shareLink)
        return;
    QApplication::clipboard()->setText(shareLinkAddress(*shareInfo->shareLink));
    showCopyIndicator = true;
    changed();
    QPointer<FileSharingDialog> self(this);
    // With the dialog as the timer's context, the timer does not fire after the dialog is
    // destroyed; the indicator goes off after 2000 ms.
    QTimer::singleShot(2000, this, [self]() {
        self->showCopyIndicator = false;
        self->changed();
    });
}

void FileSharingDialog::copyLinkPassword()
{
    if (linkPassword.isEmpty())
        return;
    QApplication::clipboard()->setText(linkPassword);
    showPasswordCopyIndicator = true;
    changed();
    // Same two-second indicator as for the link, tied to the dialog's lifetime through the context
    // argument.
    QTimer::singleShot(2000, this, [this]() {
        showPasswordCopyIndicator = false;
        changed();
    });
}
