#pragma once

#include "cloud/FileSharingManager.h"
#include "cloud/SharingRecords.h"

#include <QDateTime>
#include <QDialog>
#include <QHash>
#include <QStringList>
#include <optional>

class QVBoxLayout;

// The share sheet of one server file: share by link (permission, password, expiry) or with
// named people. Its state lives here; every server operation sets its progress flag, clears the
// error, makes one request and folds the answer in. The link part always shows what the server
// answered last: a link action waits until no other link request or load is in flight and
// the share information has been read, so no late answer can bring back a link the server has
// dropped. Answers that arrive after the dialog has closed are dropped.
class FileSharingDialog : public QDialog
{
    Q_OBJECT
public:
    enum class SharingMethod { link, users };
    // The most collaborators listed with a row each; the others are counted below them.
    static constexpr int maxCollaboratorRows = 100;

    FileSharingDialog(const QString &fileId, const QString &fileName, FileSharingManager *sharingManager,
                      QWidget *parent = nullptr);

    // State.
    const QString fileId;
    const QString fileName;
    FileSharingManager *const sharingManager;
    SharingMethod selectedMethod = SharingMethod::link;
    std::optional<FileShareInfo> shareInfo;
    bool isLoading = false;
    bool isUpdatingLinkPermission = false;
    QHash<QString, bool> isUpdatingUserPermission;
    std::optional<QString> removingUserAccessId;
    bool isSharingWithUsers = false;
    std::optional<QString> errorMessage;
    // What keeps the link from being as protected as its switches say: a reset that would drop
    // the password, or a new link the server made without the password or expiry it was sent.
    std::optional<QString> linkNotice;
    bool showCopyIndicator = false;
    bool showPasswordCopyIndicator = false;
    SharePermission linkPermission = SharePermission::view;
    QString linkPassword;
    bool requiresPassword = false;
    bool showPassword = false;
    std::optional<QDateTime> expiresAt;
    bool showExpiryPicker = false;
    std::optional<QString> selectedExpiryPreset;
    QString emailInput;
    // Why the last addition left something in the field (an address that is not valid).
    std::optional<QString> emailInputProblem;
    QStringList emailTokens;
    QHash<QString, SharePermission> emailPermissions;

    // Server operations.
    void loadShareInfo(bool showLoading);
    void createLink();
    void resetLink();
    void disableLink();
    void saveLinkChanges();
    void sendInvitations();
    void changeUserPermission(const QString &accessId, SharePermission permission);
    void removeCollaborator(const QString &accessId);

    // Whether the link's state on the server is known: the share information has been read and
    // no request that reads or changes the link is waiting for its answer. Link actions need it.
    bool linkStateKnown() const { return shareInfo.has_value() && m_linkAnswersPending == 0; }

    // Local operations.
    // "Require Password" switched: off empties the password, on starts with an empty field.
    void setRequiresPassword(bool on);
    void addEmailTokens();
    void removeEmailToken(const QString &email);
    void applyExpiryPreset(const QString &title, int seconds);
    void selectCustomExpiry();
    // "Set Expiration Date" switched: on without a date selects "7 Days" from now; off clears
    // the date and the chip.
    void setShowExpiryPicker(bool on);
    // The moment the date and time pickers show (seven days ahead while no date is set), and
    // what choosing one there does: it becomes the expiry, labelled by the preset it matches.
    QDateTime customExpiryDate() const;
    void setCustomExpiryDate(const QDateTime &date);
    static constexpr int defaultExpirySeconds = 604800;
    void copyShareLink();
    void copyLinkPassword();
    static QString generateLinkPassword();
    static std::optional<QString> expiryPresetLabel(const std::optional<QDateTime> &date);
    // The address a link's holder opens: the server's base without "/api", "/dashboard/", token.
    QString shareLinkAddress(const ShareLinkResponse &link) const;

    // Re-renders the views from the state.
    void render();

signals:
    void stateChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void performLinkAction(bool reset);
    // The account signed out, or another session began: nothing of the session's sharing stays
    // on screen, and the dialog says why.
    void forgetAccount(const QString &why);
    void applyShareInfo(const FileShareInfo &info);
    void applyCreatedLink(const ShareLinkResponse &link, bool sentPassword, bool sentExpiry);
    void applyUpdatedLink(const ShareLinkResponse &link);
    // The link's settings as the server holds them, into the editable fields.
    void applyLinkFields(const ShareLinkResponse &link);
    // Counts a request that reads or changes the link until its answer is in.
    void linkRequestStarted() { ++m_linkAnswersPending; }
    void linkAnswerArrived() { --m_linkAnswersPending; }
    // Says the failure; when the server's state is left in doubt (no answer, an unreadable one)
    // or what the dialog shows is gone there, reads the share information again.
    void fail(const SharingError &error);
    void reread();
    void changed();
    void storeCustomExpiryDate(const QDateTime &date);
    // Brings the expiry chips and pickers on screen in step with the state without rebuilding
    // them, so a picker being edited keeps its focus.
    void refreshExpiryControls();

    QWidget *buildHeader();
    QWidget *buildMethodChoice();
    QWidget *buildAddPeople();
    QWidget *buildLinkSection();
    QWidget *buildLinkFooter();
    QWidget *buildPeopleSection();
    QWidget *buildPeopleFooter();
    QWidget *buildErrorBanner();
    void placeCopyToast();

    QVBoxLayout *m_layout = nullptr;
    QWidget *m_content = nullptr;
    bool m_loadedOnce = false;
    int m_linkAnswersPending = 0;
    // The addresses of an invitation whose answer was lost, until the share information is read.
    QStringList m_invitedInDoubt;
    class QLabel *m_toast = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;
};
