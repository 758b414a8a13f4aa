// The share dialog's views, rebuilt from its state on every change: header, method choice,
// the link section and its footer, the people section and its footer.

#include "cloud/FileSharingDialog.h"
#include "platform/DesktopOpener.h"
#include "platform/OutsideText.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QLocale>
#include <QSignalBlocker>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QLabel *caption(const QString &text)
{
    auto *label = new QLabel(text);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// Neither default nor auto-default, so Return pressed in a line edit of the dialog (the email
// field's returnPressed, say) does not also press one of these buttons. The connection has
// `context` as its receiver, so it ends when that object is destroyed.
QPushButton *button(const QString &text, QObject *context, std::function<void()> action, bool primary = false)
{
    auto *b = new QPushButton(text);
    b->setDefault(false);
    b->setAutoDefault(false);
    if (primary)
        b->setStyleSheet(QStringLiteral("QPushButton{background:#0a84ff;color:white;border-radius:6px;padding:8px 20px;}"
                                        "QPushButton:disabled{background:#7fb8f5;}"));
    QObject::connect(b, &QPushButton::clicked, context, [action]() { action(); });
    return b;
}

// One checkable tool button per value of allSharePermissions(): view reads "Can View" and any
// other value "Can Edit". The buttons share no exclusive group; each click passes its own value to
// `choose`, and the checked marks come from `current` when the row is next built. With `enabled`
// false the whole row shows the value but takes no clicks.
QWidget *permissionChoice(SharePermission current, QObject *context, std::function<void(SharePermission)> choose,
                          bool enabled = true)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (SharePermission p : allSharePermissions()) {
        auto *b = new QToolButton;
        b->setText(p == SharePermission::view ? QStringLiteral("Can View") : QStringLiteral("Can Edit"));
        b->setCheckable(true);
        b->setChecked(p == current);
        b->setEnabled(enabled);
        QObject::connect(b, &QToolButton::clicked, context, [choose, p]() { choose(p); });
        layout->addWidget(b);
    }
    layout->addStretch();
    return row;
}

// An address typed by the user or sent by the server: one line of plain text, never markup, of
// a length that leaves the row's controls in view (the whole address in its tool tip).
QLabel *addressLabel(const QString &email)
{
    constexpr qsizetype longestShown = 60;
    auto *label = new QLabel(OutsideText::oneLine(email, longestShown));
    label->setObjectName(QStringLiteral("address"));
    OutsideText::showPlain(label);
    // Ignored horizontally so a long address cannot widen the row beyond the dialog; the minimum
    // width of 120 keeps some of it readable. The tool tip is built from the address without the
    // 60-character limit.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setMinimumWidth(120);
    label->setToolTip(OutsideText::toolTip(OutsideText::oneLine(email)));
    return label;
}

QFrame *divider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

// Builds a fresh content widget from the state and swaps it in for the old one. The old one goes
// through deleteLater rather than delete, because render is reached from the handlers of its own
// buttons and fields, and those widgets must outlive the handler that is still running.
void FileSharingDialog::render()
{
    // Focus is carried over by object name, because every widget is new after a rebuild. Only
    // named widgets, such as emailInput, linkPassword or expiryDate, get their focus back;
    // findChild takes the first match, so of the four chips named "expiryChip" only the first
    // could be refocused.
    QWidget *focused = focusWidget();
    const QString focusName = focused ? focused->objectName() : QString();
    if (m_content)
        m_content->deleteLater();
    m_content = new QWidget(this);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());

    auto *body = new QVBoxLayout;
    body->setContentsMargins(0, 12, 0, 12);
    // A range of 0 to 0 makes the progress bar an endless busy indicator, and the stretches on
    // both sides centre it vertically.
    if (isLoading) {
        auto *spinner = new QProgressBar;
        spinner->setRange(0, 0);
        spinner->setMaximumWidth(160);
        body->addStretch();
        body->addWidget(spinner, 0, Qt::AlignCenter);
        body->addStretch();
    } else {
        // A failure is said above what the dialog knows, with a way to read the server again;
        // without share information there is nothing else to show.
        if (errorMessage)
            body->addWidget(buildErrorBanner());
        // Example: the first load failed, so errorMessage is set and shareInfo is empty. Only the
        // banner and a stretch are shown. The footer below is still built, but linkStateKnown() is
        // false, so its link buttons are disabled.
        if (shareInfo || !errorMessage) {
            body->addWidget(buildMethodChoice());
            body->addWidget(divider());
            if (selectedMethod == SharingMethod::users)
                body->addWidget(buildAddPeople());
            auto *scroll = new QScrollArea;
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            // Only the selected method's section is built. The resizable scroll area stretches it
            // to the full width and scrolls it when it is taller than the space left.
            scroll->setWidget(selectedMethod == SharingMethod::link ? buildLinkSection() : buildPeopleSection());
            body->addWidget(scroll, 1);
        } else {
            body->addStretch();
        }
    }
    column->addLayout(body, 1);
    column->addWidget(divider());
    // The footer sits outside the scroll area, so its buttons stay in view however long the
    // section is.
    column->addWidget(selectedMethod == SharingMethod::link ? buildLinkFooter() : buildPeopleFooter());
    m_layout->addWidget(m_content);
    // The new content is a later child of the dialog and would cover the toast, so placeCopyToast
    // raises it again after every rebuild.
    placeCopyToast();
    if (!focusName.isEmpty())
        if (auto *again = m_content->findChild<QWidget *>(focusName))
            again->setFocus();
}

QWidget *FileSharingDialog::buildErrorBanner()
{
    auto *banner = new QWidget;
    auto *row = new QHBoxLayout(banner);
    row->setContentsMargins(24, 8, 24, 8);
    auto *error = new QLabel(*errorMessage);
    error->setObjectName(QStringLiteral("errorText"));
    // Only plain text is shown, so markup in the server's text is not interpreted.
    error->setTextFormat(Qt::PlainText); // the server's own words may be part of it
    error->setWordWrap(true);
    error->setStyleSheet(QStringLiteral("color:#d70015;"));
    row->addWidget(error, 1);
    auto *retry = button(tr("Try Again"), this, [this]() { loadShareInfo(true); });
    retry->setObjectName(QStringLiteral("retryLoad"));
    // The retry is held back while any counted link request or load awaits its answer, so a fresh
    // read cannot land between a link change and its answer.
    retry->setEnabled(m_linkAnswersPending == 0);
    row->addWidget(retry, 0, Qt::AlignTop);
    return banner;
}

// The confirmation of a copy, over the bottom of the dialog (the link's when both were copied).
void FileSharingDialog::placeCopyToast()
{
    const QString message = showCopyIndicator           ? tr("Link copied to clipboard")
                            : showPasswordCopyIndicator ? tr("Password copied to clipboard")
                                                        : QString();
    if (message.isEmpty()) {
        if (m_toast)
            m_toast->hide();
        return;
    }
    // Created once, with the dialog and not the content as its parent, so render's rebuilds do not
    // delete it. It lets mouse events through to the buttons it covers.
    if (!m_toast) {
        m_toast = new QLabel(this);
        m_toast->setObjectName(QStringLiteral("copyFeedbackToast"));
        m_toast->setTextFormat(Qt::PlainText);
        m_toast->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_toast->setStyleSheet(QStringLiteral("QLabel{background:palette(button);color:palette(button-text);"
                                              "border:1px solid palette(mid);border-radius:8px;padding:10px 16px;}"));
    }
    m_toast->setText(QStringLiteral("✔ ") + message);
    m_toast->adjustSize();
    // Centred horizontally, with its bottom 80 pixels above the dialog's bottom edge. Example: a
    // 500×600 dialog and a 200×40 toast give x = 150 and y = 600 − 40 − 80 = 480.
    m_toast->move((width() - m_toast->width()) / 2, height() - m_toast->height() - 20 - 60);
    m_toast->show();
    m_toast->raise();
}

void FileSharingDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The position depends on the dialog's width and height, so it is worked out again on every
    // resize.
    placeCopyToast();
}

QWidget *FileSharingDialog::buildHeader()
{
    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(20, 16, 20, 16);
    auto *title = new QLabel(tr("Share File"));
    QFont font = title->font();
    font.setPointSize(14);
    font.setBold(true);
    title->setFont(font);
    row->addWidget(title);
    row->addStretch();
    auto *close = button(tr("Close"), this, [this]() { reject(); });
    close->setObjectName(QStringLiteral("closeButton"));
    row->addWidget(close);
    return header;
}

QWidget *FileSharingDialog::buildMethodChoice()
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(24, 8, 24, 8);
    const QList<QPair<SharingMethod, QString>> methods{{SharingMethod::link, QStringLiteral("Get Shareable Link")},
                                                       {SharingMethod::users, QStringLiteral("Share with Specific People")}};
    for (const auto &[method, title] : methods) {
        auto *b = new QToolButton;
        b->setText(title);
        b->setCheckable(true);
        b->setChecked(selectedMethod == method);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Structured bindings cannot be captured by name before C++20, so `method` is copied into
        // an init-capture.
        connect(b, &QToolButton::clicked, this, [this, method = method]() {
            selectedMethod = method;
            changed();
        });
        row->addWidget(b);
    }
    return box;
}

QWidget *FileSharingDialog::buildAddPeople()
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(24, 8, 24, 8);
    auto *field = new QLineEdit(emailInput);
    field->setObjectName(QStringLiteral("emailInput"));
    field->setPlaceholderText(tr("Enter email addresses"));
    // textEdited fires only on user edits, not when the field is created with emailInput's text.
    // It stores the text without calling changed(), so typing does not rebuild the row or move the
    // cursor.
    connect(field, &QLineEdit::textEdited, this, [this](const QString &text) { emailInput = text; });
    connect(field, &QLineEdit::returnPressed, this, [this]() { addEmailTokens(); });
    row->addWidget(field, 1);
    row->addWidget(button(tr("Add Email"), this, [this]() { addEmailTokens(); }));
    auto *outer = new QWidget;
    auto *column = new QVBoxLayout(outer);
    column->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(tr("Add People"));
    title->setContentsMargins(24, 0, 24, 0);
    column->addWidget(title);
    column->addWidget(box);
    // Shown under the field after an addition left an address in it, in the same red as the other
    // errors.
    if (emailInputProblem) {
        auto *problem = new QLabel(*emailInputProblem);
        problem->setObjectName(QStringLiteral("emailInputProblem"));
        problem->setWordWrap(true);
        problem->setTextFormat(Qt::PlainText);
        problem->setContentsMargins(24, 0, 24, 0);
        problem->setStyleSheet(QStringLiteral("color: #d70015;"));
        column->addWidget(problem);
    }
    return outer;
}

QWidget *FileSharingDialog::buildLinkSection()
{
    auto *section = new QWidget;
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(24, 12, 24, 24);
    column->setSpacing(14);
    if (linkNotice) {
        auto *notice = new QLabel(*linkNotice);
        notice->setObjectName(QStringLiteral("linkNotice"));
        notice->setTextFormat(Qt::PlainText);
        notice->setWordWrap(true);
        notice->setStyleSheet(QStringLiteral("color:#d70015;"));
        column->addWidget(notice);
    }
    // Without share information, or without a link in it, the only action is to create one. That
    // is allowed only once the server's link state is known, so a create cannot race a read or
    // another link request.
    if (!shareInfo || !shareInfo->shareLink) {
        auto *create = button(tr("Create Shareable Link"), this, [this]() { createLink(); }, true);
        create->setObjectName(QStringLiteral("createLink"));
        create->setEnabled(linkStateKnown());
        column->addWidget(create, 0, Qt::AlignLeft);
    } else {
        const ShareLinkResponse link = *shareInfo->shareLink;
        const QString address = shareLinkAddress(link);
        column->addWidget(caption(tr("Shareable Link")));
        auto *addressRow = new QHBoxLayout;
        auto *field = new QLineEdit(address);
        field->setObjectName(QStringLiteral("linkAddress"));
        field->setReadOnly(true);
        // The field is read-only and takes no focus; the address is taken through the Copy button
        // or by selecting the text with the mouse.
        field->setFocusPolicy(Qt::NoFocus);
        addressRow->addWidget(field, 1);
        auto *copyLink = button(showCopyIndicator ? QStringLiteral("✓") : tr("Copy"), this, [this]() { copyShareLink(); });
        copyLink->setObjectName(QStringLiteral("copyLink"));
        addressRow->addWidget(copyLink);
        column->addLayout(addressRow);
        // The browser link is offered only when the address parses in strict mode. Its fully
        // encoded form is HTML-escaped, so quotes or angle brackets in it stay inside the href
        // attribute.
        const QUrl url(address, QUrl::StrictMode);
        if (url.isValid()) {
            auto *open = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>").arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(), tr("Open link in browser")));
            open->setTextInteractionFlags(Qt::TextBrowserInteraction);
            open->setObjectName(QStringLiteral("openLink"));
            // A browser that could not be started is said here, where the user clicked.
            connect(open, &QLabel::linkActivated, this, [this, url]() {
                if (DesktopOpener::open(url))
                    return;
                linkNotice = DesktopOpener::failureMessage(url);
                changed();
            });
            column->addWidget(open);
        }

        column->addWidget(caption(tr("Permission")));
        // Choosing a permission changes only the local field; it reaches the server through Save
        // Changes. The choice is disabled while a link update is waiting for its answer.
        column->addWidget(permissionChoice(linkPermission, this, [this](SharePermission p) {
            linkPermission = p;
            changed();
        }, !isUpdatingLinkPermission));

        column->addWidget(caption(tr("Security Options")));
        auto *requires_ = new QCheckBox(tr("Require Password"));
        requires_->setObjectName(QStringLiteral("requirePassword"));
        requires_->setChecked(requiresPassword);
        // The checkbox only switches the state through setRequiresPassword; the password row
        // appears or goes away when the section is built again.
        connect(requires_, &QCheckBox::toggled, this, [this](bool on) { setRequiresPassword(on); });
        column->addWidget(requires_);
        if (requiresPassword) {
            auto *row = new QHBoxLayout;
            auto *password = new QLineEdit(linkPassword);
            password->setObjectName(QStringLiteral("linkPassword"));
            password->setPlaceholderText(tr("Enter password"));
            password->setEchoMode(showPassword ? QLineEdit::Normal : QLineEdit::Password);

            row->addWidget(password, 1);
            row->addWidget(button(showPassword ? tr("Hide") : tr("Show"), this, [this]() {
                showPassword = !showPassword;
                changed();
            }));
            auto *copy = button(showPasswordCopyIndicator ? QStringLiteral("✓") : tr("Copy"), this, [this]() { copyLinkPassword(); });
            copy->setObjectName(QStringLiteral("copyPassword"));
            copy->setEnabled(!linkPassword.isEmpty());
            // Edits update linkPassword without a rebuild, so the field keeps focus and cursor.
            // The Copy button is enabled directly, through a QPointer that is null if the button
            // has already been destroyed.
            connect(password, &QLineEdit::textEdited, this, [this, copy = QPointer<QPushButton>(copy)](const QString &text) {
                linkPassword = text;
                if (copy)
                    copy->setEnabled(!text.isEmpty());
            });
            row->addWidget(copy);
            // Replaces whatever was typed with a generated password and rebuilds, so the field
            // shows it.
            auto *regenerate = button(tr("New"), this, [this]() {
                linkPassword = generateLinkPassword();
                changed();
            });
            regenerate->setObjectName(QStringLiteral("newPassword"));
            row->addWidget(regenerate);
            column->addLayout(row);
        }
        auto *expiry = new QCheckBox(tr("Set Expiration Date"));
        expiry->setObjectName(QStringLiteral("setExpiry"));
        expiry->setChecked(showExpiryPicker);
        connect(expiry, &QCheckBox::toggled, this, [this](bool on) { setShowExpiryPicker(on); });
        column->addWidget(expiry);
        if (showExpiryPicker) {
            auto *chips = new QHBoxLayout;
            // The seconds go to applyExpiryPreset. Example: "1 Day" calls applyExpiryPreset("1
            // Day", 86400). "Custom" has 0 and calls selectCustomExpiry instead.
            const QList<QPair<QString, int>> presets{{QStringLiteral("1 Hour"), 3600},
                                                     {QStringLiteral("1 Day"), 86400},
                                                     {QStringLiteral("7 Days"), defaultExpirySeconds},
                                                     {QStringLiteral("Custom"), 0}};
            for (const auto &[title, seconds] : presets) {
                auto *chip = new QToolButton;
                chip->setText(title);
                chip->setObjectName(QStringLiteral("expiryChip"));
                // The title is kept as a property so refreshExpiryControls can tick the matching
                // chip without rebuilding.
                chip->setProperty("expiryPreset", title);
                chip->setCheckable(true);
                chip->setChecked(selectedExpiryPreset == title);
                connect(chip, &QToolButton::clicked, this, [this, title = title, seconds = seconds]() {
                    if (seconds > 0)
                        applyExpiryPreset(title, seconds);
                    else
                        selectCustomExpiry();
                });
                chips->addWidget(chip);
            }
            chips->addStretch();
            column->addLayout(chips);

            // The date and the hour and minute of the expiry, in local time; any moment is
            // taken, past ones included (they are labelled "Custom").
            const QDateTime shown = customExpiryDate().toLocalTime();
            auto *dates = new QHBoxLayout;
            auto *date = new QDateEdit(shown.date());
            date->setObjectName(QStringLiteral("expiryDate"));
            date->setCalendarPopup(true);
            // Example: a short format of "M/d/yy" becomes "M/d/yyyy". A format that already has
            // "yyyy" is left as it is.
            QString dayFormat = QLocale().dateFormat(QLocale::ShortFormat);
            if (!dayFormat.contains(QLatin1String("yyyy")))
                dayFormat.replace(QLatin1String("yy"), QLatin1String("yyyy")); // no century guessing
            date->setDisplayFormat(dayFormat);
            // A new day keeps the time of day already chosen, in local time. The controls are
            // refreshed in place, so the date picker is not rebuilt and keeps its focus while
            // being edited.
            connect(date, &QDateEdit::dateChanged, this, [this](const QDate &day) {
                storeCustomExpiryDate(QDateTime(day, customExpiryDate().toLocalTime().time()));
                refreshExpiryControls();
            });
            auto *time = new QTimeEdit(shown.time());
            time->setObjectName(QStringLiteral("expiryTime"));
            time->setDisplayFormat(QStringLiteral("HH:mm"));
            // A new time keeps the day already chosen. It is stored and refreshed in place like
            // the date.
            connect(time, &QTimeEdit::timeChanged, this, [this](const QTime &moment) {
                storeCustomExpiryDate(QDateTime(customExpiryDate().toLocalTime().date(), moment));
                refreshExpiryControls();
            });
            dates->addWidget(date);
            dates->addWidget(time);
            dates->addStretch();
            column->addLayout(dates);
        }
    }
    column->addStretch();
    return section;
}

// Returns when nothing has been built yet. Each chip is ticked when its "expiryPreset" property
// equals selectedExpiryPreset, so at most one is ticked.
void FileSharingDialog::refreshExpiryControls()
{
    if (!m_content)
        return;
    for (QToolButton *chip : m_content->findChildren<QToolButton *>(QStringLiteral("expiryChip")))
        chip->setChecked(selectedExpiryPreset == chip->property("expiryPreset").toString());
    const QDateTime shown = customExpiryDate().toLocalTime();
    // The date is set only when it differs. The signal blocker keeps setDate from firing
    // dateChanged and running the store-and-refresh slot again.
    if (auto *date = m_content->findChild<QDateEdit *>(QStringLiteral("expiryDate")); date && date->date() != shown.date()) {
        const QSignalBlocker quiet(date);
        date->setDate(shown.date());
    }
    // Times are compared at the minutes the editor shows. Example: a stored 14:30:45 and an editor
    // at 14:30:00 both read "14:30", so the editor is left alone and its cursor is not disturbed.
    if (auto *time = m_content->findChild<QTimeEdit *>(QStringLiteral("expiryTime"));
        time && time->time().toString(QStringLiteral("HH:mm")) != shown.time().toString(QStringLiteral("HH:mm"))) {
        const QSignalBlocker quiet(time);
        time->setTime(shown.time());
    }
}

// The footer keeps its three buttons whatever the state; those that need a link to act on are
// disabled while there is none ("Reset Link" then makes one), and all of them while the link's
// state is not known.
QWidget *FileSharingDialog::buildLinkFooter()
{
    // Acting on the link needs its state as the server holds it: read, and nothing in flight.
    const bool known = linkStateKnown();
    // The link counts only when its state is known, so Disable and Save stay off until the read is
    // in and no request is pending.
    const bool hasLink = known && shareInfo->shareLink;
    auto *footer = new QWidget;
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(24, 12, 24, 12);
    auto *reset = button(tr("Reset Link"), this, [this]() { resetLink(); });
    reset->setObjectName(QStringLiteral("resetLink"));
    // Reset needs only a known state, because with no link it makes one.
    reset->setEnabled(known);
    auto *disable = button(tr("Disable Link"), this, [this]() { disableLink(); });
    disable->setObjectName(QStringLiteral("disableLink"));
    disable->setStyleSheet(QStringLiteral("QPushButton:enabled{color:#d70015;}"));
    disable->setEnabled(hasLink);
    row->addWidget(reset);
    row->addWidget(disable);
    row->addStretch();
    // While a link update waits for its answer, a small busy bar stands beside Save Changes, and
    // Save is disabled.
    if (isUpdatingLinkPermission) {
        auto *saving = new QProgressBar;
        saving->setObjectName(QStringLiteral("savingIndicator"));
        saving->setRange(0, 0);
        saving->setTextVisible(false);
        saving->setFixedSize(36, 10);
        row->addWidget(saving);
        row->addSpacing(8);
    }
    auto *save = button(tr("Save Changes"), this, [this]() { saveLinkChanges(); }, true);
    save->setObjectName(QStringLiteral("saveChanges"));
    save->setEnabled(hasLink && !isUpdatingLinkPermission);
    row->addWidget(save);
    return footer;
}

QWidget *FileSharingDialog::buildPeopleSection()
{
    auto *section = new QWidget;
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(24, 8, 24, 24);
    if (!emailTokens.isEmpty()) {
        column->addWidget(caption(tr("Ready to Send")));
        for (const QString &email : emailTokens) {
            auto *row = new QHBoxLayout;
            row->addWidget(addressLabel(email), 1);
            // Each address waiting to be sent is offered as "Can View" until another permission is
            // chosen for it. The choice is kept per address in emailPermissions.
            row->addWidget(permissionChoice(emailPermissions.value(email, SharePermission::view), this,
                                            [this, email](SharePermission p) {
                                                emailPermissions.insert(email, p);
                                                changed();
                                            }));
            row->addWidget(button(QStringLiteral("✕"), this, [this, email]() { removeEmailToken(email); }));
            column->addLayout(row);
        }
    }
    // Without share information the list is empty, and the collaborators heading is left out.
    const QList<FileAccess> people = shareInfo ? shareInfo->sharedUsers : QList<FileAccess>();
    if (!people.isEmpty()) {
        column->addWidget(caption(tr("Current Collaborators")));
        // The list is the server's: a few screens of rows, then how many more there are.
        for (const FileAccess &person : people.mid(0, maxCollaboratorRows)) {
            auto *row = new QHBoxLayout;
            row->addWidget(addressLabel(person.email), 1);
            // A row is busy while its permission change or its removal is waiting for an answer.
            // Both its permission choice and its remove button are then disabled, and the remove
            // button shows "…" during a removal.
            const bool busy = isUpdatingUserPermission.value(person.id) || removingUserAccessId == person.id;
            row->addWidget(permissionChoice(person.permission, this, [this, id = person.id](SharePermission p) {
                changeUserPermission(id, p);
            }, !busy));
            auto *remove = button(removingUserAccessId == person.id ? QStringLiteral("…") : QStringLiteral("✕"), this,
                                  [this, id = person.id]() { removeCollaborator(id); });
            remove->setEnabled(!busy);
            // The object name includes the address, so each remove button can be found by the
            // person it removes.
            remove->setObjectName(QStringLiteral("remove-") + person.email);
            row->addWidget(remove);
            column->addLayout(row);
        }
        // Example: 130 collaborators give 100 rows and "And 30 more people, not listed here.",
        // with the count formatted for the locale.
        if (people.size() > maxCollaboratorRows) {
            const qsizetype more = people.size() - maxCollaboratorRows;
            auto *rest = caption(more == 1 ? tr("And 1 more person, not listed here.")
                                           : tr("And %1 more people, not listed here.").arg(QLocale().toString(more)));
            rest->setObjectName(QStringLiteral("morePeople"));
            column->addWidget(rest);
        }
    }
    column->addStretch();
    return section;
}

QWidget *FileSharingDialog::buildPeopleFooter()
{
    auto *footer = new QWidget;
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(24, 12, 24, 12);
    row->addStretch();
    auto *send = button(tr("Send Invitations"), this, [this]() { sendInvitations(); }, true);
    send->setObjectName(QStringLiteral("sendInvitations"));
    // Sending needs at least one address token and no invitation already waiting for its answer.
    send->setEnabled(!emailTokens.isEmpty() && !isSharingWithUsers);
    row->addWidget(send);
    return footer;
}
