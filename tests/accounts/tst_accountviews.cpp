// The sign-in sheet, the account item, the account sheet and the Accounts tab, driven
// offscreen against the fakes.

#include "SignInTestSupport.h"

#include "accounts/AccountAvatar.h"
#include "accounts/AccountsSettingsView.h"
#include "accounts/SignInSheet.h"
#include "accounts/UserAccountToolbarButton.h"
#include "accounts/UserAccountView.h"
#include "platform/NotificationCenter.h"
#include "platform/WebEngineSetup.h"

#include <QApplication>
#include <QBuffer>
#include <QGraphicsOpacityEffect>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {
// Returns the opacity of a QGraphicsOpacityEffect installed on the widget, or 1.0 when the widget
// has no effect or an effect of another kind. The tests compare the result with 0.7 to check that
// a button is dimmed.
qreal opacityOf(QWidget *widget)
{
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

// Builds a token from the given claims with FakeHttpServer::makeJWT. It serves as the server token
// handed to finalize and as the token inside a hand-made deep link.
QString linkToken(const QJsonObject &claims)
{
    return FakeHttpServer::makeJWT(claims);
}
} // namespace

// Each test gets a new SignInWorld in init and drops it in cleanup, so no session, override or
// fault set by one test carries into the next.
class AccountViewsTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<SignInWorld> w;

    // finalize gives back nothing on success, so any result it returns fails the test. The user id
    // is always "u1". A name of std::nullopt and an empty QString are different cases, and the
    // views treat them differently below.
    void signInAs(const QString &email, const std::optional<QString> &name)
    {
        QVERIFY(!w->finalize(linkToken({{QStringLiteral("userId"), QStringLiteral("u1")}}), email, name));
    }

private slots:
    // The stores are cleared before the new world is built, so the world does not start from a
    // session that an earlier test left behind.
    void init()
    {
        clearSessionStores();
        w = std::make_unique<SignInWorld>();
    }
    // Resetting here destroys the world before the next init clears the stores and builds a new
    // one.
    void cleanup() { w.reset(); }

    // The rows take the first letter of the first word and of the last word, in upper case. Spaces
    // and tabs separate words, but a line break does not. A single word gives its first two
    // letters, and "a" gives "A". An e-mail address counts as one word. Upper-casing can lengthen
    // the result: "ß" becomes "SS", so "ßa" gives "SSA".
    void initials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        QTest::newRow("two words") << "ada lovelace" << "AL";
        QTest::newRow("three words") << "Ada Byron Lovelace" << "AL";
        QTest::newRow("two blanks between") << "ada  lovelace" << "AL";
        QTest::newRow("one word with blanks around") << "  ada  " << "AD";
        QTest::newRow("one letter") << "a" << "A";
        QTest::newRow("line break is no blank") << "ada\nlovelace" << "AD";
        QTest::newRow("tab separates") << "ada\tlovelace" << "AL";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("e-mail address") << "kj@example.org" << "KJ";
        QTest::newRow("sharp s becomes two letters") << QString::fromUtf8("ßa") << "SSA";
    }
    // Each row compares initialsForName on the given name with the expected initials.
    void initials()
    {
        QFETCH(QString, name);
        QFETCH(QString, initials);
        QCOMPARE(initialsForName(name), initials);
    }

    // An empty mailbox column means none of the three provider checks may match. Blanks and tabs
    // around an address are trimmed, but a trailing line break makes the address invalid. The part
    // after the last dot needs at least two letters. Gmail matches in any letter case and even
    // with more domain after "gmail.com", while Outlook must end at its domain. The 5000-dot row
    // checks that such a run is rejected.
    void addressTests_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("mailbox");
        QTest::newRow("plain") << "kj@example.org" << true << "";
        QTest::newRow("blanks around") << "  kj@example.org\t" << true << "";
        QTest::newRow("one-letter domain ending") << "kj@example.o" << false << "";
        QTest::newRow("two-letter ending") << "kj@example.io" << true << "";
        QTest::newRow("no dot after @") << "kj@example" << false << "";
        QTest::newRow("second @") << "kj@ex@ample.org" << false << "";
        QTest::newRow("line break kept") << "kj@example.org\n" << false << "";
        QTest::newRow("gmail in capitals") << "KJ@GMAIL.COM" << true << "gmail";
        QTest::newRow("gmail domain with more after it") << "kj@gmail.com.evil.org" << true << "gmail";
        QTest::newRow("outlook") << "kj@hotmail.com" << true << "outlook";
        QTest::newRow("outlook must end there") << "kj@outlook.com.org" << true << "";
        QTest::newRow("yahoo") << "kj@ymail.com" << true << "yahoo";
        QTest::newRow("long run of dots") << "a@" + QString(5000, QLatin1Char('.')) + "x" << false << "";
    }
    // Validity and the three provider checks are tested on the same row. Each row therefore fixes
    // which one provider check, if any, is true.
    void addressTests()
    {
        QFETCH(QString, address);
        QFETCH(bool, valid);
        QFETCH(QString, mailbox);
        QCOMPARE(SignInSheet::isValidEmail(address), valid);
        QCOMPARE(SignInSheet::isGmailAddress(address), mailbox == QLatin1String("gmail"));
        QCOMPARE(SignInSheet::isOutlookAddress(address), mailbox == QLatin1String("outlook"));
        QCOMPARE(SignInSheet::isYahooAddress(address), mailbox == QLatin1String("yahoo"));
    }

    // A 400 ms delay on /token keeps the Google sign-in waiting long enough to inspect that state.
    // During the wait the button reads "Signing in...", it is dimmed to 0.7, and all four provider
    // buttons are disabled. QTRY then waits for the sheet to hide with an accepted result.
    void googleFromTheSheetSignsInAndCloses()
    {
        SignInSheet sheet(w->auth.get());
        sheet.show();
        w->provider.setDelay(QStringLiteral("/token"), 400);
        QTest::mouseClick(sheet.googleButton(), Qt::LeftButton);
        QVERIFY(sheet.isAuthenticatingGoogle());
        QCOMPARE(sheet.googleButton()->text(), QStringLiteral("Signing in..."));
        QCOMPARE(opacityOf(sheet.googleButton()), 0.7);
        for (QPushButton *b : {sheet.appleButton(), sheet.googleButton(), sheet.azureButton(), sheet.githubButton()})
            QVERIFY(!b->isEnabled());
        QTRY_VERIFY(!sheet.isVisible());
        QCOMPARE(sheet.result(), int(QDialog::Accepted));
        QVERIFY(w->auth->isAuthenticated());
    }

    // The Microsoft sign-in comes back through a redirect: it ends the waiting sign-in as a
    // success, the sheet closes without an error, and the assistant is told.
    void microsoftFromTheSheetSignsInWithoutAnError()
    {
        // The spy is made before the sheet exists, so it catches every notification posted during
        // the whole sign-in.
        QSignalSpy posted(&NotificationCenter::defaultCenter(), &NotificationCenter::posted);
        SignInSheet sheet(w->auth.get());
        sheet.show();
        QTest::mouseClick(sheet.azureButton(), Qt::LeftButton);
        QTRY_VERIFY(!sheet.isVisible());
        QCOMPARE(sheet.result(), int(QDialog::Accepted));
        QVERIFY(w->auth->isAuthenticated());
        QVERIFY(!w->auth->isLoading());
        QCOMPARE(w->auth->currentUser()->email, QStringLiteral("grace@example.com"));
        // This short wait lets queued work run after the close, so an error text set late would
        // show in the check below.
        QTest::qWait(50);
        QCOMPARE(sheet.errorMessage(), QString());
        QVERIFY(!sheet.isAuthenticatingAzure());
        // QTRY is used because the notification may be posted after the sheet has closed. Only the
        // first argument of each posted signal is checked for the name.
        QTRY_VERIFY(std::any_of(posted.begin(), posted.end(), [](const QList<QVariant> &args) {
            return args.at(0).toString() == QLatin1String("RefreshChatAuthentication");
        }));
    }

    // Sign in with Apple refused by the account server is said in the sheet, as the other
    // ways say theirs, and the buttons are free again.
    void appleRefusedByTheServerIsSaidInTheSheet()
    {
        // verify-apple answers 401 with an error body. The sheet's message is "Apple Sign In
        // failed: " followed by the server's error field.
        w->account.setOverride(QStringLiteral("/api/auth/verify-apple"), 401, R"({"error":"Token rejected"})");
        SignInSheet sheet(w->auth.get());
        sheet.show();
        QTest::mouseClick(sheet.appleButton(), Qt::LeftButton);
        // The longer timeout allows for the Apple flow, which takes more time than the default
        // wait.
        QTRY_VERIFY_WITH_TIMEOUT(!w->auth->isLoading(), 20000);
        QCOMPARE(sheet.errorMessage(), QStringLiteral("Apple Sign In failed: Token rejected"));
        QVERIFY(sheet.errorLabel()->isVisible());
        QVERIFY(sheet.isVisible());
        for (QPushButton *b : {sheet.appleButton(), sheet.googleButton(), sheet.azureButton(), sheet.githubButton()})
            QVERIFY(b->isEnabled());
        // A new attempt starts without the old text.
        w->account.clearOverrides();
        // The error is cleared as soon as the click happens: the check follows the click with no
        // wait.
        QTest::mouseClick(sheet.appleButton(), Qt::LeftButton);
        QCOMPARE(sheet.errorMessage(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(w->auth->isAuthenticated(), 20000);
    }

    void failedSignInShowsTheErrorAndFreesTheButtons()
    {
        SignInSheet sheet(w->auth.get());
        sheet.show();
        // denyAuthorization makes the provider refuse the authorization. Only the message prefix
        // is fixed; the rest depends on the refusal.
        w->provider.denyAuthorization = true;
        QTest::mouseClick(sheet.azureButton(), Qt::LeftButton);
        QTRY_VERIFY(!sheet.errorMessage().isEmpty());
        QVERIFY(sheet.errorMessage().startsWith(QLatin1String("Failed to sign in with Azure: ")));
        QVERIFY(sheet.errorLabel()->isVisible());
        QVERIFY(!sheet.isAuthenticatingAzure());
        for (QPushButton *b : {sheet.appleButton(), sheet.googleButton(), sheet.azureButton(), sheet.githubButton()})
            QVERIFY(b->isEnabled());
    }

    // With the field empty, the submit button is disabled and dimmed. Return still runs the check,
    // and the check puts its text in the sheet's error message.
    void emailFormSendsTheTrimmedAddressAndShowsWhatWasTyped()
    {
        SignInSheet sheet(w->auth.get());
        sheet.show();
        QVERIFY(!sheet.submitButton()->isEnabled());
        QCOMPARE(opacityOf(sheet.submitButton()), 0.7);
        QTest::keyClick(sheet.emailField(), Qt::Key_Return);
        QCOMPARE(sheet.errorMessage(), QStringLiteral("Please enter a valid email address"));

        sheet.emailField()->setText(QStringLiteral("  kj@Gmail.com "));
        QVERIFY(sheet.submitButton()->isEnabled());
        QTest::mouseClick(sheet.submitButton(), Qt::LeftButton);
        QTRY_VERIFY(sheet.emailSent());
        QVERIFY(sheet.errorMessage().isEmpty());
        // This reads the JSON body of the first send-magic-link request the account server
        // received.
        const QJsonObject sent = QJsonDocument::fromJson(
            w->account.receivedAt(QStringLiteral("/api/auth/send-magic-link")).first().body).object();
        QCOMPARE(sent.value(QStringLiteral("email")).toString(), QStringLiteral("kj@Gmail.com"));
        QCOMPARE(sheet.sentToLabel()->text(), QStringLiteral("  kj@Gmail.com "));
        QVERIFY(sheet.gmailButton()->isVisible());
        QVERIFY(!sheet.outlookButton()->isVisible());

        // "Different email" resets the form: emailSent is false again, the field is empty and
        // submit is disabled once more.
        QTest::mouseClick(sheet.differentEmailButton(), Qt::LeftButton);
        QVERIFY(!sheet.emailSent());
        QVERIFY(sheet.emailField()->text().isEmpty());
        QVERIFY(!sheet.submitButton()->isEnabled());

        // The e-mailed link, opened later, signs in and closes the sheet.
        w->router.handleDeepLink(QUrl(w->account.lastSignInLink()));
        // The link arrives while the sheet shows the empty form again, and the sign-in it
        // completes still closes the sheet.
        QTRY_VERIFY(!sheet.isVisible());
        QVERIFY(w->auth->isAuthenticated());
    }

    // An address that cannot be used is said beside the field once typing is done.
    void invalidAddressIsSaidBesideTheField()
    {
        SignInSheet sheet(w->auth.get());
        sheet.show();
        // The window must be exposed before the field can take focus, so the key clicks reach the
        // field.
        QVERIFY(QTest::qWaitForWindowExposed(&sheet, 30000));
        sheet.emailField()->setFocus();
        // "kj@example" has no dot after the @, so it is invalid. While typing, no hint shows; the
        // hint appears only on Return.
        QTest::keyClicks(sheet.emailField(), QStringLiteral("kj@example"));
        QVERIFY(!sheet.emailHint()->isVisible());
        QTest::keyClick(sheet.emailField(), Qt::Key_Return);
        QVERIFY(sheet.emailHint()->isVisible());
        QCOMPARE(sheet.emailHint()->text(), QStringLiteral("Please enter a valid email address"));
        // Said once, beside the field.
        QVERIFY(!sheet.errorLabel()->isVisible());
        QCOMPARE(sheet.errorMessage(), QString());
        QVERIFY(!sheet.submitButton()->isEnabled());
        QTest::keyClicks(sheet.emailField(), QStringLiteral(".org"));
        QVERIFY(!sheet.emailHint()->isVisible());
        QVERIFY(sheet.submitButton()->isEnabled());
        // Leaving the field with a wrong address says so as well; an empty field says nothing.
        sheet.emailField()->setText(QStringLiteral("not an address"));
        // Emitting editingFinished stands for leaving the field without moving focus. Non-empty
        // invalid text shows the hint, and an empty field hides it.
        emit sheet.emailField()->editingFinished();
        QVERIFY(sheet.emailHint()->isVisible());
        sheet.emailField()->clear();
        emit sheet.emailField()->editingFinished();
        QVERIFY(!sheet.emailHint()->isVisible());
    }

    void serverRefusalOfTheLinkRequestIsShown()
    {
        // A 429 with its own error body puts the server's text after the "Failed to send magic
        // link: " prefix, and the sheet does not move to the sent state.
        w->account.setOverride(QStringLiteral("/api/auth/send-magic-link"), 429, R"({"error":"Too many requests"})");
        SignInSheet sheet(w->auth.get());
        sheet.show();
        sheet.emailField()->setText(QStringLiteral("kj@example.org"));
        QTest::keyClick(sheet.emailField(), Qt::Key_Return);
        QTRY_VERIFY(!sheet.isSendingMagicLink());
        QCOMPARE(sheet.errorMessage(), QStringLiteral("Failed to send magic link: Too many requests"));
        QVERIFY(!sheet.emailSent());
    }

    // A refusal without a reason of its own says what its status means.
    void linkRequestFailuresSayWhatHappened()
    {
        // Each status maps to its own sentence, with the status number in brackets. The override
        // body is empty, so the sheet has no server text to use instead.
        const QList<QPair<int, QString>> table{
            {502, "The account server is not working right now. Try again later (status 502)."},
            {429, "The account server is busy. Try again in a moment (status 429)."},
            {401, "The account server refused the sign-in (status 401)."}};
        // Each pass replaces the override and builds a new sheet. A message from one row therefore
        // cannot carry into the next.
        for (const auto &[status, text] : table) {
            w->account.setOverride(QStringLiteral("/api/auth/send-magic-link"), status, QByteArray());
            SignInSheet sheet(w->auth.get());
            sheet.show();
            sheet.emailField()->setText(QStringLiteral("kj@example.org"));
            QTest::keyClick(sheet.emailField(), Qt::Key_Return);
            QTRY_VERIFY(!sheet.isSendingMagicLink());
            QCOMPARE(sheet.errorMessage(), QStringLiteral("Failed to send magic link: ") + text);
        }
        // Refused each time: no link was requested here.
        QVERIFY(!w->auth->hasPendingEmailLink(QStringLiteral("kj@example.org")));
    }

    // The server sent the link and its answer was lost: the sheet says that the outcome is not
    // known, the request is not sent again (a second e-mail), and the e-mailed link signs in.
    void aLostAnswerToTheLinkRequestLeavesTheLinkUsable()
    {
        // The fault loseAnswer with a count of 1 makes the server take one link request and close
        // the connection without answering.
        w->account.setFault("POST", QStringLiteral("/api/auth/send-magic-link"), FakeHttpServer::Fault::loseAnswer, 1);
        SignInSheet sheet(w->auth.get());
        sheet.show();
        sheet.emailField()->setText(QStringLiteral("kj@example.org"));
        QTest::keyClick(sheet.emailField(), Qt::Key_Return);
        QTRY_VERIFY(!sheet.isSendingMagicLink());
        QCOMPARE(sheet.errorMessage(), QStringLiteral("The account server did not confirm that it sent the sign-in link (it "
                                                      "closed the connection without answering). A link may still "
                                                      "arrive: check your e-mail and open it, or try again."));
        QVERIFY(!sheet.emailSent());
        // After the 200 ms wait there is still exactly one request. The lost answer is not
        // followed by a second send, which would mean a second e-mail.
        QTest::qWait(200);
        QCOMPARE(w->account.receivedAt(QStringLiteral("/api/auth/send-magic-link")).size(), 1);

        // The spy checks that completing the link does not also report a failed sign-in left over
        // from the lost answer.
        QSignalSpy refused(w->auth.get(), &AuthManager::signInFailed);
        QVERIFY(!w->account.lastSignInLink().isEmpty());
        w->router.handleDeepLink(QUrl(w->account.lastSignInLink()));
        QTRY_VERIFY(w->auth->isAuthenticated());
        QCOMPARE(w->auth->currentUser()->email, QStringLiteral("kj@example.org"));
        QCOMPARE(refused.count(), 0);
    }

    // A request the server refuses leaves a link requested earlier for that address usable.
    void aRefusedSecondRequestKeepsTheFirstLink()
    {
        // run gives back nothing on success, so the first request succeeds. The second request,
        // refused with 429, returns an error, yet the first link stays pending and signs in.
        QVERIFY(!w->run([&](auto done) { w->auth->sendMagicLink(QStringLiteral("kj@example.org"), done); }));
        const QString link = w->account.lastSignInLink();
        w->account.setOverride(QStringLiteral("/api/auth/send-magic-link"), 429, QByteArray());
        QVERIFY(w->run([&](auto done) { w->auth->sendMagicLink(QStringLiteral("kj@example.org"), done); }));
        QVERIFY(w->auth->hasPendingEmailLink(QStringLiteral("kj@example.org")));
        w->router.handleDeepLink(QUrl(link));
        QTRY_VERIFY(w->auth->isAuthenticated());
    }

    // The GitHub wait keeps Microsoft, GitHub and the e-mail form unavailable; closing the
    // sheet ends the wait, and a late answer signs nobody in.
    void closingTheSheetEndsAWaitingSignIn()
    {
        // With follow off, the GitHub sign-in stays loading until the sheet closes, as the checks
        // below show.
        w->browser->follow = false;
        auto *sheet = new SignInSheet(w->auth.get());
        // The sheet deletes itself on close, so it must not be touched after sheet->close().
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->show();
        QTest::mouseClick(sheet->githubButton(), Qt::LeftButton);
        QVERIFY(w->auth->isLoading());
        QCOMPARE(sheet->githubButton()->text(), QStringLiteral("Signing in..."));
        QVERIFY(!sheet->azureButton()->isEnabled());
        // While GitHub waits, Microsoft and the e-mail submit are unavailable but Google stays
        // enabled. This differs from the Google wait in the first test, where all four provider
        // buttons are disabled.
        QVERIFY(sheet->googleButton()->isEnabled());
        sheet->emailField()->setText(QStringLiteral("kj@example.org"));
        QVERIFY(!sheet->submitButton()->isEnabled());
        // The state is taken from the query of the last URL the browser opened. The late link
        // carries that same state, and it still signs nobody in after the close.
        const QString state = QUrlQuery(w->browser->opened().constLast()).queryItemValue(QStringLiteral("state"));
        sheet->close();
        QVERIFY(!w->auth->isLoading());
        w->router.handleDeepLink(QUrl(QStringLiteral("orvinta://auth?token=%1&email=linus@example.dev&state=%2")
                                          .arg(linkToken({{QStringLiteral("userId"), QStringLiteral("g")}}), state)));
        QTest::qWait(100);
        QVERIFY(!w->auth->isAuthenticated());
    }

    void toolbarItemFollowsTheSession()
    {
        // Signed out, the item shows the sign-in button with the tooltip "Sign In", and a click
        // emits showSignInSheet once.
        UserAccountToolbarButton item(w->auth.get());
        item.show();
        QSignalSpy signIn(&item, &UserAccountToolbarButton::showSignInSheet);
        QSignalSpy account(&item, &UserAccountToolbarButton::showUserAccountSheet);
        QVERIFY(!item.showsUser());
        QCOMPARE(item.signInButton()->toolTip(), QStringLiteral("Sign In"));
        QTest::mouseClick(item.signInButton(), Qt::LeftButton);
        QCOMPARE(signIn.size(), 1);

        w->browser->follow = false;
        // A waiting GitHub sign-in disables the button, and cancelling the wait enables it again.
        w->auth->signInWithGitHub({});
        QVERIFY(!item.signInButton()->isEnabled());
        w->auth->cancelPendingAuthentication();
        QVERIFY(item.signInButton()->isEnabled());

        signInAs(QStringLiteral("ada@example.org"), QStringLiteral("Ada Lovelace"));
        QVERIFY(item.showsUser());
        QCOMPARE(item.nameLabel()->text(), QStringLiteral("Ada Lovelace"));
        // After the sign-in the name shows. A click on the label's parent emits
        // showUserAccountSheet once.
        QTest::mouseClick(item.nameLabel()->parentWidget(), Qt::LeftButton);
        QCOMPARE(account.size(), 1);

        w->auth->signOut();
        QVERIFY(!item.showsUser());
    }

    // A token's name and address, and a server's error, are shown as the text they are: no
    // link, picture or styled text, and no longer than a line should be.
    void outsideTextIsShownPlain()
    {
        // The name holds markup and is followed by 300 'e' characters. The checks find the raw
        // markup as text, never rendered.
        const QString name = QStringLiteral("<img src=\"x\"><b style=\"color:red;font-size:40px\">Eve</b>")
                             + QString(300, QLatin1Char('e'));
        // All four views are made before the sign-in, so the checks cover how each one follows the
        // change.
        UserAccountToolbarButton item(w->auth.get());
        UserAccountView sheet(w->auth.get());
        AccountsSettingsView tab(w->auth.get());
        SignInSheet signIn(w->auth.get());
        signInAs(QStringLiteral("<a href=\"http://x\">kj</a>@example.org"), name);
        QVERIFY(item.showsUser());
        const QList<QLabel *> labels{item.nameLabel(), sheet.nameLabel(), sheet.emailLabel(), sheet.errorLabel(),
                                     tab.nameLabel(), tab.emailLabel(), signIn.errorLabel()};
        for (QLabel *label : labels)
            QCOMPARE(label->textFormat(), Qt::PlainText);
        QVERIFY(item.nameLabel()->text().startsWith(QStringLiteral("<img src=\"x\"><b")));
        // The toolbar name is cut to at most 61 characters and the sheet's name to at most 201.
        // The e-mail in the tab stays verbatim, and the tooltip carries no "<img".
        QVERIFY(item.nameLabel()->text().size() <= 61);
        QVERIFY(sheet.nameLabel()->text().size() <= 201);
        QCOMPARE(tab.emailLabel()->text(), QStringLiteral("<a href=\"http://x\">kj</a>@example.org"));
        QVERIFY(!item.nameLabel()->parentWidget()->toolTip().contains(QLatin1String("<img")));
    }

    void accountSheetShowsTheUserAndSignsOut()
    {
        UserAccountView sheet(w->auth.get());
        sheet.show();
        // Signed out, the sheet shows no error label.
        QCOMPARE(sheet.state(), UserAccountView::State::signedOut);
        QVERIFY(!sheet.errorLabel()->isVisible());

        // Apple's sign-in is started without waiting, so the sheet is in the loading state. It is
        // cancelled before the next sign-in.
        w->auth->signInWithApple(); // loading while Apple's page is up
        QCOMPARE(sheet.state(), UserAccountView::State::loading);
        w->auth->cancelPendingAuthentication();

        signInAs(QStringLiteral("kj@example.org"), std::nullopt);
        QCOMPARE(sheet.state(), UserAccountView::State::signedIn);
        QCOMPARE(sheet.nameLabel()->text(), QStringLiteral("kj@example.org"));
        QCOMPARE(sheet.emailLabel()->text(), QStringLiteral("kj@example.org"));
        QCOMPARE(sheet.avatar()->initials(), QStringLiteral("KJ"));

        // Signing out from the sheet also hides the sheet.
        QTest::mouseClick(sheet.signOutButton(), Qt::LeftButton);
        QVERIFY(!sheet.isVisible());
        QVERIFY(!w->auth->isAuthenticated());
    }

    void accountSheetShowsTheLastError()
    {
        // The Apple refusal ends the sign-in, and the sheet returns to signedOut with the server's
        // error in its error label.
        w->account.setOverride(QStringLiteral("/api/auth/verify-apple"), 401, R"({"error":"Token rejected"})");
        UserAccountView sheet(w->auth.get());
        sheet.show();
        w->auth->signInWithApple();
        QTRY_VERIFY_WITH_TIMEOUT(!w->auth->isLoading(), 20000);
        QCOMPARE(sheet.state(), UserAccountView::State::signedOut);
        QVERIFY(sheet.errorLabel()->isVisible());
        QCOMPARE(sheet.errorLabel()->text(), QStringLiteral("Apple Sign In failed: Token rejected"));
    }

    void accountsTabShowsTheCardAndLogsOut()
    {
        AccountsSettingsView tab(w->auth.get());
        tab.show();
        QVERIFY(!tab.showsUser());
        QCOMPARE(tab.signedOutLabel()->text(), QStringLiteral("Please sign in to view account settings"));

        // An empty name, unlike std::nullopt, leaves the name label empty and the initials empty
        // as well, instead of falling back to the address.
        signInAs(QStringLiteral("ada@example.org"), QString());
        QVERIFY(tab.showsUser());
        QCOMPARE(tab.nameLabel()->text(), QString());
        QCOMPARE(tab.emailLabel()->text(), QStringLiteral("ada@example.org"));
        QCOMPARE(tab.avatar()->initials(), QString());

        QTest::mouseClick(tab.logoutButton(), Qt::LeftButton);
        QVERIFY(!tab.showsUser());
        QVERIFY(!w->auth->isAuthenticated());
    }

    void avatarLoadsThePictureOrKeepsItsPlaceholder()
    {
        // The placeholder shows at once. The picture replaces it only after the download, which is
        // why the second check is a QTRY.
        AvatarView sheetAvatar(AvatarView::Variant::accountSheet);
        GoogleUser user{QStringLiteral("1"), QStringLiteral("ada@example.org"), QStringLiteral("Ada Lovelace"),
                        w->account.baseUrl() + QStringLiteral("/picture.png")};
        sheetAvatar.setUser(user);
        QCOMPARE(sheetAvatar.shows(), AvatarView::Shows::placeholder);
        QTRY_COMPARE(sheetAvatar.shows(), AvatarView::Shows::picture);

        // A picture that does not load leaves the tab avatar on its placeholder after 300 ms.
        user.picture = w->account.baseUrl() + QStringLiteral("/missing.png");
        AvatarView tabAvatar(AvatarView::Variant::accountsTab);
        tabAvatar.setUser(user);
        QTest::qWait(300);
        QCOMPARE(tabAvatar.shows(), AvatarView::Shows::placeholder);

        // A picture value that is not an address gives initials from the name at once: "Ada
        // Lovelace" gives "AL".
        user.picture = QStringLiteral("not an address");
        tabAvatar.setUser(user);
        QCOMPARE(tabAvatar.shows(), AvatarView::Shows::initials);
        QCOMPARE(tabAvatar.initials(), QStringLiteral("AL"));
    }

    // A picture past its limit is not read or decoded, however it is framed and however fast it
    // comes.
    void aPictureTooLargeIsNotRead_data()
    {
        // The four framings are stored as int and cast back to FakeHttpServer::Framing in the
        // test.
        QTest::addColumn<int>("framing");
        QTest::newRow("announced") << int(FakeHttpServer::Framing::length);
        QTest::newRow("chunked") << int(FakeHttpServer::Framing::chunked);
        QTest::newRow("compressed") << int(FakeHttpServer::Framing::deflated);
        QTest::newRow("gzip") << int(FakeHttpServer::Framing::gzipped);
    }
    void aPictureTooLargeIsNotRead()
    {
        QFETCH(int, framing);
        // The BMP of 1400 by 1100 pixels must be larger than maxPictureBytes and smaller than 8 <<
        // 20, which is 8388608 bytes.
        QImage image(1400, 1100, QImage::Format_RGB32);
        image.fill(QColor(40, 80, 200));
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "BMP");
        const QByteArray picture = buffer.data();
        QVERIFY(picture.size() > AvatarView::maxPictureBytes && picture.size() < 8 << 20);
        // The handler serves the whole picture as image/bmp. setFraming then sets how this path's
        // answer is framed for the row.
        w->account.on("GET", QStringLiteral("/large.bmp"), [picture](const QHttpServerRequest &) {
            FakeHttpServer::Answer answer;
            answer.body = picture;
            answer.contentType = "image/bmp";
            return answer;
        });
        w->account.setFraming(QStringLiteral("/large.bmp"), FakeHttpServer::Framing(framing));
        AvatarView avatar(AvatarView::Variant::accountSheet);
        avatar.setUser(GoogleUser{QStringLiteral("1"), QStringLiteral("ada@example.org"), QStringLiteral("Ada Lovelace"),
                                  w->account.baseUrl() + QStringLiteral("/large.bmp")});
        // The avatar has to report the failure and stay on its placeholder, whatever the framing.
        QTRY_VERIFY(avatar.pictureFailed());
        QCOMPARE(avatar.shows(), AvatarView::Shows::placeholder);
    }
};

// Its own main runs WebEngineSetup::prepare before the QApplication is built. qExec gets argc and
// argv so the usual QTest options apply.
int main(int argc, char *argv[])
{
    WebEngineSetup::prepare();
    QApplication app(argc, argv);
    AccountViewsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_accountviews.moc"
