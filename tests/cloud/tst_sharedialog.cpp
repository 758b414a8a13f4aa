// The share dialog's operations against a fake account server.

#include "cloud/FileSharingDialog.h"
#include "fakes/FakeFileStore.h"
#include "platform/DesktopOpener.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QJsonDocument>
#include <QPointer>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>

class TestShareDialog : public QObject
{
    Q_OBJECT
private:
    FakeHttpServer *server = nullptr;
    FakeFileStore *store = nullptr;
    FileSharingManager *client = nullptr;
    QPointer<FileSharingDialog> dialog;
    QString fileId;

    QString sharePath() const { return "/api/files/" + fileId + "/share"; }
    QJsonObject lastBody() const { return QJsonDocument::fromJson(server->received().last().body).object(); }
    // Runs the pending re-render and drops the widgets it replaced.
    void flush()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The one widget of that name on screen now, or null.
    template <typename T>
    T *shown(const QString &name)
    {
        flush();
        const QList<T *> all = dialog->findChildren<T *>(name);
        return all.size() == 1 ? all.first() : nullptr;
    }
    QString checkedExpiryChip()
    {
        flush();
        QStringList checked;
        for (QToolButton *chip : dialog->findChildren<QToolButton *>(QStringLiteral("expiryChip")))
            if (chip->isChecked())
                checked << chip->property("expiryPreset").toString();
        return checked.join(QLatin1Char('+'));
    }
    QToolButton *button(const QString &text)
    {
        flush();
        for (QToolButton *b : dialog->findChildren<QToolButton *>())
            if (b->text() == text)
                return b;
        return nullptr;
    }
    static qint64 secondsFromNow(const QDateTime &when) { return QDateTime::currentDateTimeUtc().secsTo(when); }
    std::optional<QDateTime> storedExpiry() const
    {
        const std::optional<QString> text = store->links.value(fileId).expiresAt;
        return text ? std::optional(QDateTime::fromString(*text, Qt::ISODateWithMs)) : std::nullopt;
    }

    void settle()
    {
        QTRY_VERIFY(!dialog->isLoading && !dialog->isUpdatingLinkPermission && !dialog->isSharingWithUsers
                    && !dialog->removingUserAccessId);
        QTest::qWait(20);
        QTRY_VERIFY(!dialog->isLoading);
    }

private slots:
    void init()
    {
        server = new FakeHttpServer;
        QVERIFY(server->start());
        store = new FakeFileStore(server);
        fileId = store->addFile("Flow");
        client = new FileSharingManager(server->baseUrl(), [](TokenReply reply) { reply(QStringLiteral("t"), {}); });
        dialog = new FileSharingDialog(fileId, "Flow.msd", client);
        dialog->show();
        QVERIFY(dialog->isLoading);
        settle();
        // The title names the file.
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Share “Flow.msd”"));
    }
    void cleanup()
    {
        delete dialog;
        delete client;
        delete server;
    }

    void linkLifecycle()
    {
        QVERIFY(dialog->shareInfo);
        QVERIFY(!dialog->shareInfo->shareLink);
        dialog->requiresPassword = true;
        dialog->linkPassword = "Secret-12";
        dialog->showExpiryPicker = true;
        dialog->applyExpiryPreset("1 Day", 86400);
        dialog->linkPermission = SharePermission::edit;
        dialog->createLink();
        settle();
        QCOMPARE(lastBody().value("password").toString(), QStringLiteral("Secret-12"));
        QVERIFY(dialog->shareInfo->shareLink->hasPassword);
        QVERIFY(store->links.value(fileId).expiresAt);
        const QString firstToken = dialog->shareInfo->shareLink->token;
        QCOMPARE(dialog->shareLinkAddress(*dialog->shareInfo->shareLink), server->baseUrl() + "/dashboard/" + firstToken);

        // A freshly opened dialog knows only that a password is set; saving keeps it.
        delete dialog;
        dialog = new FileSharingDialog(fileId, "Flow.msd", client);
        dialog->show();
        settle();
        QVERIFY(dialog->requiresPassword);
        QVERIFY(dialog->linkPassword.isEmpty());
        QCOMPARE(dialog->selectedExpiryPreset, QStringLiteral("1 Day"));
        QCOMPARE(dialog->linkPermission, SharePermission::edit);
        dialog->linkPermission = SharePermission::view;
        dialog->saveLinkChanges();
        QVERIFY(dialog->isUpdatingLinkPermission);
        settle();
        QVERIFY(!lastBody().contains("password"));
        QCOMPARE(store->links.value(fileId).password, std::optional<QString>("Secret-12"));
        QCOMPARE(store->links.value(fileId).permission, QStringLiteral("view"));
        QVERIFY(dialog->requiresPassword);

        // Switching the password and the expiry off removes both.
        dialog->requiresPassword = false;
        QVERIFY(shown<QCheckBox>("setExpiry")->isChecked());
        shown<QCheckBox>("setExpiry")->click();
        dialog->saveLinkChanges();
        settle();
        QVERIFY(lastBody().value("password").isNull() && lastBody().contains("password"));
        QVERIFY(lastBody().value("expiresAt").isNull() && lastBody().contains("expiresAt"));
        QCOMPARE(lastBody().value("revoke"), QJsonValue(false));
        QVERIFY(!dialog->shareInfo->shareLink->hasPassword);
        QVERIFY(!dialog->selectedExpiryPreset);

        dialog->resetLink();
        settle();
        QVERIFY(dialog->shareInfo->shareLink->token != firstToken);

        dialog->disableLink();
        settle();
        QVERIFY(!dialog->shareInfo->shareLink);
        QVERIFY(!store->links.contains(fileId));
        QCOMPARE(dialog->linkPermission, SharePermission::view);

        // Saving without a link does nothing at all.
        const auto before = server->received().size();
        dialog->saveLinkChanges();
        QVERIFY(!dialog->isUpdatingLinkPermission);
        QCOMPARE(server->received().size(), before);
    }

    // The fault this guards against: ticking "Set Expiration Date" and saving sent no expiry, so
    // the link never expired while the user believed it would.
    void tickingTheExpiryBoxSavesSevenDays()
    {
        dialog->createLink();
        settle();
        QVERIFY(!store->links.value(fileId).expiresAt);
        QCheckBox *box = shown<QCheckBox>("setExpiry");
        QVERIFY(box && !box->isChecked());
        QVERIFY(!shown<QDateEdit>("expiryDate"));

        box->click();
        QCOMPARE(dialog->selectedExpiryPreset, QStringLiteral("7 Days"));
        QVERIFY(dialog->expiresAt);
        QVERIFY(qAbs(secondsFromNow(*dialog->expiresAt) - 604800) < 60);
        QCOMPARE(checkedExpiryChip(), QStringLiteral("7 Days"));
        // Both pickers show the chosen moment.
        QCOMPARE(shown<QDateEdit>("expiryDate")->date(), dialog->expiresAt->toLocalTime().date());
        QCOMPARE(shown<QTimeEdit>("expiryTime")->time().toString("HH:mm"), dialog->expiresAt->toLocalTime().time().toString("HH:mm"));

        shown<QPushButton>("saveChanges")->click();
        settle();
        QCOMPARE(lastBody().value("expiresAt").isString(), true);
        QVERIFY(storedExpiry());
        QVERIFY(qAbs(secondsFromNow(*storedExpiry()) - 604800) < 60);
        QCOMPARE(dialog->selectedExpiryPreset, QStringLiteral("7 Days"));
        QVERIFY(shown<QCheckBox>("setExpiry")->isChecked());

        // Unticking clears the date and the chip; saving takes the expiry off the link.
        shown<QCheckBox>("setExpiry")->click();
        QVERIFY(!dialog->expiresAt && !dialog->selectedExpiryPreset && !dialog->showExpiryPicker);
        QVERIFY(!shown<QDateEdit>("expiryDate"));
        shown<QPushButton>("saveChanges")->click();
        settle();
        QVERIFY(!storedExpiry());

        // Ticking again starts from a new week; a created link carries it too.
        shown<QCheckBox>("setExpiry")->click();
        QCOMPARE(dialog->selectedExpiryPreset, QStringLiteral("7 Days"));
        shown<QPushButton>("resetLink")->click();
        settle();
        QVERIFY(storedExpiry() && qAbs(secondsFromNow(*storedExpiry()) - 604800) < 60);
    }

    void expiryPickersAndChips()
    {
        dialog->createLink();
        settle();
        shown<QCheckBox>("setExpiry")->click();
        QPointer<QDateEdit> date = shown<QDateEdit>("expiryDate");
        QPointer<QTimeEdit> time = shown<QTimeEdit>("expiryTime");
        QVERIFY(date && time);

        // Six days earlier on the calendar, same time: one day from now.
        date->setDate(date->date().addDays(-6));
        QCOMPARE(dialog->selectedExpiryPreset, QStringLiteral("1 Day"));
        QVERIFY(qAbs(secondsFromNow(*dialog->expiresAt) - 86400) < 60);
        QCOMPARE(checkedExpiryChip(), QStringLiteral("1 Day"));
        QVERIFY(date && time); // edited in place, not rebuilt under the user's hands
        time->setTime(time->time().addSecs(2 * 3600));
        QCOMPARE(dialog->selectedExpiryPreset, QStringLiteral("Custom"));
        QCOMPARE(checkedExpiryChip(), QStringLiteral("Custom"));
        const QDateTime chosen = *dialog->expiresAt;

        // "Custom" keeps the date that is set; a preset chip sets its own.
        button("Custom")->click();
        QCOMPARE(dialog->expiresAt, chosen);
        QCOMPARE(dialog->selectedExpiryPreset, QStringLiteral("Custom"));
        button("1 Hour")->click();
        QCOMPARE(dialog->selectedExpiryPreset, QStringLiteral("1 Hour"));
        QVERIFY(qAbs(secondsFromNow(*dialog->expiresAt) - 3600) < 60);
        QCOMPARE(shown<QDateEdit>("expiryDate")->date(), dialog->expiresAt->toLocalTime().date());

        // A moment chosen in the pickers is labelled by the preset it matches.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QList<QPair<QDateTime, QString>> table{{now.addSecs(86400 + 4 * 60), "1 Day"},
                                                     {now.addSecs(86400 + 6 * 60), "Custom"},
                                                     {now.addSecs(604800), "7 Days"},
                                                     {now.addSecs(-3600), "Custom"}};
        for (const auto &[when, label] : table) {
            dialog->setCustomExpiryDate(when);
            QCOMPARE(dialog->expiresAt, when);
            QCOMPARE(dialog->selectedExpiryPreset, label);
        }

        // "Custom" with no date set starts a week ahead.
        dialog->expiresAt.reset();
        QVERIFY(qAbs(secondsFromNow(dialog->customExpiryDate()) - 604800) < 60);
        dialog->selectCustomExpiry();
        QCOMPARE(dialog->selectedExpiryPreset, QStringLiteral("Custom"));
        QVERIFY(qAbs(secondsFromNow(*dialog->expiresAt) - 604800) < 60);
    }

    void theFooterKeepsItsButtons()
    {
        // 560 wide, whatever it shows: no section makes it wider or narrower.
        QCOMPARE(dialog->width(), 560);
        QVERIFY(!dialog->shareInfo->shareLink);
        QPushButton *reset = shown<QPushButton>("resetLink");
        QPushButton *disable = shown<QPushButton>("disableLink");
        QPushButton *save = shown<QPushButton>("saveChanges");
        QVERIFY(reset && disable && save);
        QVERIFY(reset->isVisible() && disable->isVisible() && save->isVisible());
        // Without a link only "Reset Link" can act: it makes one.
        QVERIFY(reset->isEnabled() && !disable->isEnabled() && !save->isEnabled());
        reset->click();
        settle();
        QVERIFY(store->links.contains(fileId));
        QVERIFY(shown<QPushButton>("disableLink")->isEnabled() && shown<QPushButton>("saveChanges")->isEnabled());

        // While a save runs: the indicator shows, the permission and "Save Changes" are disabled.
        server->setDelay(sharePath(), 400);
        shown<QPushButton>("saveChanges")->click();
        QVERIFY(shown<QProgressBar>("savingIndicator"));
        QVERIFY(!shown<QPushButton>("saveChanges")->isEnabled());
        QVERIFY(!button("Can Edit")->isEnabled());
        QVERIFY(shown<QCheckBox>("setExpiry")); // the section stays on screen
        settle();
        QVERIFY(!shown<QProgressBar>("savingIndicator"));
        QVERIFY(shown<QPushButton>("saveChanges")->isEnabled());

        shown<QPushButton>("disableLink")->click();
        settle();
        QVERIFY(!store->links.contains(fileId));
        QVERIFY(!shown<QPushButton>("disableLink")->isEnabled());
        QCOMPARE(dialog->width(), 560);
    }

    void people()
    {
        dialog->selectedMethod = FileSharingDialog::SharingMethod::users;
        dialog->emailInput = " ann@example.org, BOB@Example.org ,, not-an-address, ann@example.org";
        dialog->addEmailTokens();
        QCOMPARE(dialog->emailTokens, (QStringList{"ann@example.org", "BOB@Example.org"}));
        QVERIFY(dialog->emailInput.isEmpty());
        // What was not an address is said beside the field, in the dialog as drawn.
        QCOMPARE(dialog->emailInputProblem, std::optional<QString>("“not-an-address” is not a valid e-mail address."));
        QTRY_VERIFY(dialog->findChild<QLabel *>("emailInputProblem"));
        QCOMPARE(dialog->findChild<QLabel *>("emailInputProblem")->text(), *dialog->emailInputProblem);
        dialog->emailInput = "nobody, x@y";
        dialog->addEmailTokens();
        QCOMPARE(dialog->emailInput, QStringLiteral("nobody, x@y"));
        QCOMPARE(dialog->emailInputProblem, std::optional<QString>("These are not valid e-mail addresses: nobody, x@y."));
        dialog->emailInput = "carol@example.org";
        dialog->addEmailTokens();
        QVERIFY(!dialog->emailInputProblem);
        QTRY_VERIFY(!dialog->findChild<QLabel *>("emailInputProblem"));
        dialog->removeEmailToken("carol@example.org");
        dialog->emailInput = "nobody";
        dialog->emailPermissions["BOB@Example.org"] = SharePermission::edit;

        server->setOverride("/api/files/" + fileId + "/access", 403, "{}");
        dialog->sendInvitations();
        settle();
        QCOMPARE(dialog->errorMessage, QStringLiteral("You don't have permission to perform this action"));
        QCOMPARE(dialog->emailTokens.size(), 2);
        server->clearOverrides();

        dialog->addEmailTokens(); // "nobody" stays in the field, named beside it
        QVERIFY(dialog->emailInputProblem);
        dialog->sendInvitations();
        QTRY_VERIFY(dialog->emailTokens.isEmpty());
        settle();
        QVERIFY(!dialog->errorMessage);
        QCOMPARE(dialog->emailInput, QStringLiteral("nobody"));
        // The note spoke of an earlier addition; after a successful send it goes.
        QVERIFY(!dialog->emailInputProblem);
        QVERIFY(!shown<QLabel>("emailInputProblem"));
        QCOMPARE(dialog->shareInfo->sharedUsers.size(), 2);
        QCOMPARE(dialog->shareInfo->sharedUsers.at(1).permission, SharePermission::edit);

        const QString ann = dialog->shareInfo->sharedUsers.at(0).id;
        dialog->changeUserPermission(ann, SharePermission::edit);
        QVERIFY(dialog->isUpdatingUserPermission.value(ann));
        QTRY_VERIFY(!dialog->isUpdatingUserPermission.value(ann));
        settle();
        QVERIFY(dialog->isUpdatingUserPermission.contains(ann));
        QCOMPARE(dialog->shareInfo->sharedUsers.at(0).permission, SharePermission::edit);

        dialog->removeCollaborator(ann);
        QCOMPARE(dialog->removingUserAccessId, ann);
        QTRY_COMPARE(dialog->shareInfo->sharedUsers.size(), 1);
        QVERIFY(!dialog->removingUserAccessId);
    }

    // An invitation whose answer was lost: the server's list, read again, shows the people
    // invited under "Current Collaborators", and they are no longer under "Ready to Send".
    void anInvitationWhoseAnswerWasLostLeavesNoAddressReadyToSend()
    {
        dialog->loadShareInfo(true);
        settle();
        button("Share with Specific People")->click();
        dialog->emailInput = "ann@example.org, Bob@Example.org";
        dialog->addEmailTokens();
        QCOMPARE(dialog->emailTokens.size(), 2);
        server->setFault("POST", "/api/files/" + fileId + "/access", FakeHttpServer::Fault::loseAnswer, 1);
        dialog->sendInvitations();
        QTRY_VERIFY(!dialog->isSharingWithUsers);
        settle();
        QCOMPARE(store->requestCount("POST", "/api/files/" + fileId + "/access"), 1);
        QCOMPARE(dialog->errorMessage, QStringLiteral("The server closed the connection without answering."));
        QTRY_COMPARE(dialog->shareInfo->sharedUsers.size(), 2);
        QVERIFY2(dialog->emailTokens.isEmpty(), qPrintable(dialog->emailTokens.join(", ")));
        QTRY_VERIFY(shown<QPushButton>("sendInvitations") && !shown<QPushButton>("sendInvitations")->isEnabled());
    }

    // After a failure that leaves the server's state unknown (the answer lost) the dialog says
    // the failure and shows what the server holds, read again; a create is never sent twice.
    void aLostAnswerIsFollowedByTheServersState()
    {
        const QString accessPath = "/api/files/" + fileId + "/access";
        const QString closedText = QStringLiteral("The server closed the connection without answering.");
        store->people[fileId] = {{"access-a", "ann@example.org", "view"}, {"access-b", "bob@example.org", "edit"}};
        dialog->loadShareInfo(true);
        settle();
        button("Share with Specific People")->click();

        server->setFault("DELETE", accessPath, FakeHttpServer::Fault::loseAnswer);
        dialog->removeCollaborator("access-a");
        settle();
        server->clearFaults();
        // Named as the other failures are, never "Unknown error".
        QCOMPARE(dialog->errorMessage, closedText);
        QCOMPARE(shown<QLabel>("errorText")->text(), closedText);
        QCOMPARE(dialog->shareInfo->sharedUsers.size(), 1);
        QCOMPARE(dialog->shareInfo->sharedUsers.first().email, QStringLiteral("bob@example.org"));
        QVERIFY(!shown<QPushButton>("remove-ann@example.org"));
        QVERIFY(shown<QPushButton>("remove-bob@example.org"));

        // A removal the server no longer knows of ("File not found") reads its state again too.
        store->people[fileId].clear();
        dialog->removeCollaborator("access-b");
        settle();
        QCOMPARE(dialog->errorMessage, QStringLiteral("File not found (not found)"));
        QVERIFY(dialog->shareInfo->sharedUsers.isEmpty());

        button("Get Shareable Link")->click();
        server->setFault("POST", sharePath(), FakeHttpServer::Fault::loseAnswer, 1);
        shown<QPushButton>("createLink")->click();
        settle();
        QTest::qWait(200);
        settle();
        QCOMPARE(store->requestCount("POST", sharePath()), 1);
        QCOMPARE(dialog->errorMessage, closedText);
        QVERIFY(dialog->shareInfo->shareLink);
        QCOMPARE(dialog->shareInfo->shareLink->token, store->links.value(fileId).token);
        QVERIFY(shown<QLineEdit>("linkAddress"));
        QVERIFY(shown<QPushButton>("disableLink")->isEnabled());

        // A save that never reached the server: the fields show what the server keeps.
        button("Can Edit")->click();
        QCOMPARE(dialog->linkPermission, SharePermission::edit);
        server->setFault("PUT", sharePath(), FakeHttpServer::Fault::drop);
        shown<QPushButton>("saveChanges")->click();
        settle();
        QVERIFY(dialog->errorMessage);
        QCOMPARE(store->links.value(fileId).permission, QStringLiteral("view"));
        // The server's state is read again after the failure; on a busy machine that read may
        // start after the dialog has settled from the save.
        QTRY_COMPARE_WITH_TIMEOUT(dialog->linkPermission, SharePermission::view, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(button("Can View")->isChecked(), 30000);
    }

    // Addresses from the server and from the user are drawn as plain text, never as markup.
    void addressesAreShownAsPlainText()
    {
        const QString hostile = QStringLiteral("<b>BIG</b><img src=\"file:///usr/share/icons/hicolor/48x48/apps/x.png\" "
                                               "width=300><a href=\"https://example.org/\">x</a>@example.org");
        store->people[fileId] = {{"access-h", hostile, "view"}};
        dialog->selectedMethod = FileSharingDialog::SharingMethod::users;
        dialog->emailInput = "ann@example.org";
        dialog->addEmailTokens();
        dialog->loadShareInfo(true);
        settle();
        flush();
        QStringList addresses;
        for (QLabel *label : dialog->findChildren<QLabel *>()) {
            if (!label->text().startsWith(QLatin1String("<b>BIG</b><img")) && label->text() != QLatin1String("ann@example.org"))
                continue;
            QCOMPARE(label->textFormat(), Qt::PlainText);
            addresses << (label->text().startsWith(QLatin1Char('<')) ? label->text().left(14) : label->text());
        }
        QCOMPARE(addresses, (QStringList{"ann@example.org", "<b>BIG</b><img"}));
        // However long the address, the row's controls stay in view.
        QTRY_VERIFY(shown<QPushButton>("remove-" + hostile));
        QPushButton *remove = shown<QPushButton>("remove-" + hostile);
        QVERIFY(remove->mapTo(dialog, QPoint(remove->width(), 0)).x() <= dialog->width());
    }

    // "Open link in browser" hands the link to the desktop's opener, the first on the PATH; a
    // launch that fails is said in the dialog, one that starts says nothing.
    void openingTheLinkInTheBrowser()
    {
        dialog->createLink();
        settle();
        QVERIFY(dialog->shareInfo->shareLink);
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        const QString record = bin.filePath(QStringLiteral("opened.txt"));
        const QByteArray path = qgetenv("PATH");
        auto clickLink = [this]() {
            QLabel *open = shown<QLabel>(QStringLiteral("openLink"));
            QVERIFY(open);
            QTest::mouseClick(open, Qt::LeftButton, {}, QPoint(6, open->height() / 2));
        };

        QFile opener(bin.filePath(QStringLiteral("xdg-open")));
        QVERIFY(opener.open(QIODevice::WriteOnly));
        opener.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n").arg(record).toUtf8());
        opener.close();
        QVERIFY(opener.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        qputenv("PATH", QFile::encodeName(bin.path()));
        clickLink();
        qputenv("PATH", path);
        QTRY_VERIFY(QFileInfo(record).size() > 0);
        QFile opened(record);
        QVERIFY(opened.open(QIODevice::ReadOnly));
        QCOMPARE(opened.readAll().trimmed(), dialog->shareLinkAddress(*dialog->shareInfo->shareLink).toUtf8());
        QVERIFY(!shown<QLabel>(QStringLiteral("linkNotice")));
        QVERIFY(QFile::remove(bin.filePath(QStringLiteral("xdg-open"))));
        qputenv("PATH", QFile::encodeName(bin.path())); // no opener there any more
        clickLink();
        qputenv("PATH", path);
        QVERIFY(shown<QLabel>(QStringLiteral("linkNotice")));
        QCOMPARE(shown<QLabel>(QStringLiteral("linkNotice"))->text(),
                 DesktopOpener::failureMessage(QUrl(dialog->shareLinkAddress(*dialog->shareInfo->shareLink))));
        QCOMPARE(shown<QLabel>(QStringLiteral("linkNotice"))->textFormat(), Qt::PlainText);
    }

    void errorsAreShownVerbatim()
    {
        server->setOverride(sharePath(), 500, "oops");
        dialog->loadShareInfo(true);
        settle();
        QCOMPARE(dialog->errorMessage, QStringLiteral("Server error: 500"));
        QVERIFY(dialog->shareInfo); // the earlier state stays
        server->clearOverrides();
        dialog->sendInvitations(); // nothing collected: nothing happens, the error stays
        QCOMPARE(dialog->errorMessage, QStringLiteral("Server error: 500"));
    }

    // While the share information is unknown (loading, or its load failed) no action can
    // replace the server's link; the failure is said with the server's reason and can be retried.
    void linkActionsWaitForTheShareInfo()
    {
        store->links.insert(fileId, {QStringLiteral("kept"), QStringLiteral("edit"), QStringLiteral("pw"), std::nullopt,
                                  QDateTime::currentDateTimeUtc().toString(Qt::ISODate)});
        delete dialog;
        server->setDelay(sharePath(), 300, "GET");
        dialog = new FileSharingDialog(fileId, "Flow.msd", client);
        dialog->show();
        QVERIFY(dialog->isLoading);
        QVERIFY(!shown<QPushButton>("resetLink")->isEnabled());
        settle();
        server->clearOverrides();

        server->setOverride(sharePath(), 500, R"({"error":"database unavailable"})");
        delete dialog;
        dialog = new FileSharingDialog(fileId, "Flow.msd", client);
        dialog->show();
        settle();
        QCOMPARE(dialog->errorMessage, QStringLiteral("Server error: 500 (database unavailable)"));
        QVERIFY(!dialog->shareInfo);
        QCOMPARE(shown<QLabel>("errorText")->text(), *dialog->errorMessage);
        QVERIFY(!shown<QPushButton>("resetLink")->isEnabled());
        QVERIFY(!shown<QPushButton>("disableLink")->isEnabled());
        QVERIFY(!shown<QPushButton>("saveChanges")->isEnabled());
        server->clearReceived();
        dialog->resetLink();
        dialog->createLink();
        dialog->disableLink();
        QTest::qWait(50);
        QVERIFY(server->received().isEmpty());
        QCOMPARE(store->links.value(fileId).token, QStringLiteral("kept"));

        server->clearOverrides();
        shown<QPushButton>("retryLoad")->click();
        settle();
        QCOMPARE(dialog->errorMessage, std::nullopt);
        QCOMPARE(dialog->shareInfo->shareLink->token, QStringLiteral("kept"));
        QVERIFY(dialog->requiresPassword);
        QVERIFY(shown<QPushButton>("resetLink")->isEnabled());
    }

    // After a failure the dialog keeps showing what it knows, with the error above it.
    void aFailedActionKeepsTheSection()
    {
        dialog->createLink();
        settle();
        server->setOverride(sharePath(), 503, "{}");
        dialog->saveLinkChanges();
        settle();
        QCOMPARE(dialog->errorMessage, QStringLiteral("Server error: 503"));
        QVERIFY(shown<QLabel>("errorText"));
        QVERIFY(shown<QLineEdit>("linkAddress"));
        server->clearOverrides();
        shown<QPushButton>("retryLoad")->click();
        settle();
        QVERIFY(!shown<QLabel>("errorText"));
    }

    // A reset gives the link a new address and keeps its protection. The server never tells the
    // password, so a reset of a protected link waits until it is typed again (or a new one is
    // chosen) and says why; it never sends the link out without one.
    void resetKeepsThePasswordAndTheExpiry()
    {
        dialog->linkPermission = SharePermission::edit;
        dialog->requiresPassword = true;
        dialog->linkPassword = "Secret-12";
        dialog->setShowExpiryPicker(true);
        dialog->createLink();
        settle();
        const QString firstToken = store->links.value(fileId).token;
        const std::optional<QString> expiry = store->links.value(fileId).expiresAt;
        QVERIFY(expiry);
        delete dialog;
        dialog = new FileSharingDialog(fileId, "Flow.msd", client);
        dialog->show();
        settle();
        QVERIFY(shown<QCheckBox>("requirePassword")->isChecked());
        QVERIFY(shown<QLineEdit>("linkPassword")->text().isEmpty());

        server->clearReceived();
        shown<QPushButton>("resetLink")->click();
        settle();
        QVERIFY(server->receivedAt(sharePath()).isEmpty());
        QCOMPARE(store->links.value(fileId).token, firstToken);
        QVERIFY(shown<QLabel>("linkNotice"));
        QVERIFY(shown<QLabel>("linkNotice")->text().contains("Type it again"));

        QTest::keyClicks(shown<QLineEdit>("linkPassword"), "Other-34");
        shown<QPushButton>("resetLink")->click();
        settle();
        QVERIFY(store->links.value(fileId).token != firstToken);
        QCOMPARE(store->links.value(fileId).password, std::optional<QString>("Other-34"));
        QCOMPARE(store->links.value(fileId).expiresAt, expiry);
        QCOMPARE(store->links.value(fileId).permission, QStringLiteral("edit"));
        QVERIFY(dialog->shareInfo->shareLink->hasPassword);
        QVERIFY(!shown<QLabel>("linkNotice"));
        QVERIFY(shown<QCheckBox>("requirePassword")->isChecked());
        QCOMPARE(dialog->selectedExpiryPreset, QStringLiteral("7 Days"));
        // The password never shows in a label of the dialog.
        for (QLabel *label : dialog->findChildren<QLabel *>())
            QVERIFY(!label->text().contains("Other-34"));

        // Turning the switch off is the way to a reset without a password.
        delete dialog;
        dialog = new FileSharingDialog(fileId, "Flow.msd", client);
        dialog->show();
        settle();
        shown<QCheckBox>("requirePassword")->click();
        shown<QPushButton>("resetLink")->click();
        settle();
        QVERIFY(!store->links.value(fileId).password);
        QVERIFY(!dialog->requiresPassword);
        QVERIFY(!shown<QLabel>("linkNotice"));
    }

    // A server that makes the new link without the password or expiry it was sent: the dialog
    // says so and keeps the settings, so "Save Changes" asks for them again.
    void aLinkMadeWithoutItsProtectionIsSaid()
    {
        dialog->requiresPassword = true;
        dialog->linkPassword = "Secret-12";
        dialog->setShowExpiryPicker(true);
        server->setOverride(sharePath(), 200, R"({"token":"bare","permission":"view","hasPassword":false,)"
                                              R"("createdAt":"2026-01-01T00:00:00Z"})");
        shown<QPushButton>("createLink")->click();
        settle();
        server->clearOverrides();
        QCOMPARE(dialog->shareInfo->shareLink->token, QStringLiteral("bare"));
        QVERIFY(shown<QLabel>("linkNotice"));
        QVERIFY(shown<QLabel>("linkNotice")->text().contains("without its password and expiry date"));
        QVERIFY(shown<QCheckBox>("requirePassword")->isChecked());
        QVERIFY(shown<QCheckBox>("setExpiry")->isChecked());
        store->links.insert(fileId, {QStringLiteral("bare"), QStringLiteral("view"), std::nullopt, std::nullopt,
                                     QDateTime::currentDateTimeUtc().toString(Qt::ISODate)});
        shown<QPushButton>("saveChanges")->click();
        settle();
        QCOMPARE(store->links.value(fileId).password, std::optional<QString>("Secret-12"));
        QVERIFY(store->links.value(fileId).expiresAt);
        QVERIFY(!shown<QLabel>("linkNotice"));
    }

    // A save whose answer comes late: the link cannot be disabled meanwhile, so its answer never
    // brings back a link the server no longer has.
    void aLateSaveAnswerCannotResurrectTheLink()
    {
        dialog->createLink();
        settle();
        server->setDelay(sharePath(), 500, "PUT");
        shown<QPushButton>("saveChanges")->click();
        QVERIFY(!shown<QPushButton>("disableLink")->isEnabled());
        QVERIFY(!shown<QPushButton>("resetLink")->isEnabled());
        dialog->disableLink();
        dialog->resetLink();
        settle();
        QCOMPARE(store->requestCount("DELETE", sharePath()), 0);
        QCOMPARE(store->requestCount("POST", sharePath()), 1);
        QVERIFY(shown<QPushButton>("disableLink")->isEnabled());
        shown<QPushButton>("disableLink")->click();
        settle();
        QCOMPARE(dialog->shareInfo->shareLink.has_value(), store->links.contains(fileId));
        QVERIFY(!store->links.contains(fileId));
        QVERIFY(shown<QPushButton>("createLink"));
    }

    // "Require Password": nothing is generated, off empties the field, Copy needs a password;
    // copies are confirmed by a toast over the dialog.
    void passwordSwitchAndCopyToast()
    {
        dialog->createLink();
        settle();
        shown<QCheckBox>("requirePassword")->click();
        QVERIFY(dialog->requiresPassword);
        QVERIFY(dialog->linkPassword.isEmpty());
        QLineEdit *field = shown<QLineEdit>("linkPassword");
        QVERIFY(field && field->text().isEmpty());
        QVERIFY(!shown<QPushButton>("copyPassword")->isEnabled());
        QTest::keyClicks(shown<QLineEdit>("linkPassword"), "pw1");
        QCOMPARE(dialog->linkPassword, QStringLiteral("pw1"));
        QVERIFY(dialog->findChild<QPushButton *>("copyPassword")->isEnabled());
        shown<QPushButton>("newPassword")->click();
        QCOMPARE(dialog->linkPassword.size(), 12);
        shown<QCheckBox>("requirePassword")->click();
        QVERIFY(dialog->linkPassword.isEmpty());
        shown<QCheckBox>("requirePassword")->click();
        QVERIFY(shown<QLineEdit>("linkPassword")->text().isEmpty());

        shown<QPushButton>("copyLink")->click();
        QCOMPARE(QApplication::clipboard()->text(), dialog->shareLinkAddress(*dialog->shareInfo->shareLink));
        flush();
        auto *toast = dialog->findChild<QLabel *>("copyFeedbackToast");
        QVERIFY(toast && toast->isVisible());
        QVERIFY(toast->text().endsWith("Link copied to clipboard"));
        QCOMPARE(toast->parentWidget(), dialog.data()); // over the dialog, not in its sections
        QVERIFY(toast->geometry().bottom() > dialog->height() / 2);
        for (QLabel *label : dialog->findChildren<QLabel *>())
            QVERIFY(label == toast || !label->text().contains("copied to clipboard"));
        QTRY_VERIFY_WITH_TIMEOUT(!toast->isVisible(), 30000);
    }

    // The list of people is the server's: an answer too large to read is said as such, and a
    // long list shows its first rows and how many more there are.
    void theServersListOfPeopleIsBounded()
    {
        dialog->selectedMethod = FileSharingDialog::SharingMethod::users;
        QList<FakeFileStore::Person> &people = store->people[fileId];
        for (int i = 0; i < 110000; ++i)
            people.append({QStringLiteral("access-%1").arg(i), QStringLiteral("person%1@example.org").arg(i),
                           QStringLiteral("view")});
        dialog->loadShareInfo(true);
        settle();
        QCOMPARE(dialog->errorMessage, QStringLiteral("The server's answer was too large (more than 2 MB)."));

        people = people.mid(0, 250);
        dialog->loadShareInfo(true);
        settle();
        QVERIFY(!dialog->errorMessage);
        QCOMPARE(dialog->shareInfo->sharedUsers.size(), 250);
        flush();
        QCOMPARE(dialog->findChildren<QPushButton *>(QRegularExpression(QStringLiteral("^remove-"))).size(),
                 FileSharingDialog::maxCollaboratorRows);
        QVERIFY(shown<QPushButton>(QStringLiteral("remove-person99@example.org")));
        QVERIFY(!shown<QPushButton>(QStringLiteral("remove-person100@example.org")));
        QVERIFY(shown<QLabel>(QStringLiteral("morePeople")));
        QCOMPARE(shown<QLabel>(QStringLiteral("morePeople"))->text(), QStringLiteral("And 150 more people, not listed here."));
    }

    // Signed out while the share information is on its way: the dialog says why it shows
    // nothing, and the late answer does not replace that.
    void aLateAnswerKeepsTheSignOutSaid()
    {
        const QString signedOut =
            QStringLiteral("You have been signed out. Sign in again to see and change how this file is shared.");
        server->setDelay(sharePath(), 3000, "GET");
        dialog->loadShareInfo(true);
        QTRY_COMPARE(store->requestCount("GET", sharePath()), 2);
        client->signedInChanged(false);
        QCOMPARE(dialog->errorMessage, signedOut);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->isLoading, 30000);
        QCOMPARE(dialog->errorMessage, signedOut);
        QVERIFY(!dialog->shareInfo);
    }

    void invitationAnsweredOkIsNoError()
    {
        server->setOverride("/api/files/" + fileId + "/access", 200, R"({"ok":true})");
        dialog->emailInput = "ann@example.org";
        dialog->addEmailTokens();
        dialog->sendInvitations();
        settle();
        QVERIFY(!dialog->errorMessage);
        QVERIFY(dialog->emailTokens.isEmpty());
    }

    void closingDuringASlowRequest()
    {
        server->setDelay(sharePath(), 400);
        dialog->createLink();
        QTRY_COMPARE(store->requestCount("POST", sharePath()), 1);
        dialog->close();
        delete dialog;
        QTest::qWait(700); // the answer arrives for a dialog that is gone
        QTRY_VERIFY(store->links.contains(fileId));
    }

    void expiryPresets_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("label");
        QTest::newRow("3599") << 3599 << "1 Hour";
        QTest::newRow("3899") << 3899 << "1 Hour";
        QTest::newRow("3900") << 3901 << "Custom";
        QTest::newRow("one day") << 86400 << "1 Day";
        QTest::newRow("a week") << 604800 << "7 Days";
        QTest::newRow("past") << -3600 << "Custom";
    }
    void expiryPresets()
    {
        QFETCH(int, seconds);
        QFETCH(QString, label);
        QCOMPARE(FileSharingDialog::expiryPresetLabel(QDateTime::currentDateTimeUtc().addSecs(seconds)), label);
        QVERIFY(!FileSharingDialog::expiryPresetLabel(std::nullopt));
    }

    void generatedPasswords()
    {
        const QString password = FileSharingDialog::generateLinkPassword();
        QCOMPARE(password.size(), 12);
        QVERIFY(FileSharingDialog::generateLinkPassword() != password);
    }
};

QTEST_MAIN(TestShareDialog)
#include "tst_sharedialog.moc"
