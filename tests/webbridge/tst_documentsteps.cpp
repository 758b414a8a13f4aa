// The table of every message a page can send and every step that ends later (DocumentStepTable)
// holds what the code does: each page is given exactly its rows' messages, each file request
// the dispatchers answer has a row and no other is answered, and each row that concerns a
// document says where that document is taken and names the tests that run it against what may
// come between its start and its end. A row added without them fails here.

#include "assistant/RemoteWebView.h"
#include "webbridge/DocumentStepTable.h"
#include "webbridge/LocalHTMLWebView.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

using DocumentStepTable::Origin;
using DocumentStepTable::Row;

// Returns the source tree root from ORVINTA_SOURCE_DIR, decoded with the local 8-bit codec as
// environment bytes are. An unset or empty variable gives an empty root, so every path built from
// it starts at the filesystem root instead.
QString sourceRoot()
{
    const QByteArray root = qgetenv("ORVINTA_SOURCE_DIR");
    return root.isEmpty() ? QString() : QString::fromLocal8Bit(root);
}

// Reads a file under the source root as UTF-8. A file that cannot be opened yields an empty
// string, which callers cannot tell from an empty file: init takes an empty table source to mean
// there is no source tree, and namesComparedWith finds no names in it.
QString readSource(const QString &relative)
{
    QFile file(sourceRoot() + QLatin1Char('/') + relative);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The names a dispatcher compares `variable` with: `variable == QLatin1String("name")`.
QSet<QString> namesComparedWith(const QString &text, const QString &variable)
{
    QSet<QString> names;
    // Escaping the variable makes it match literally. The pattern allows spaces around == and
    // captures letters only. For `action == QLatin1String("getFileContent")` with variable
    // "action" the capture is getFileContent. A name holding a digit or underscore, a comparison
    // written the other way round, or one using another string type is not found.
    const QRegularExpression compared(QRegularExpression::escape(variable)
                                      + QStringLiteral("\\s*==\\s*QLatin1String\\(\"([A-Za-z]+)\"\\)"));
    // Every occurrence in the text is matched, and a name compared in several places lands once in
    // the set.
    for (auto it = compared.globalMatch(text); it.hasNext();)
        names.insert(it.next().captured(1));
    return names;
}

// Builds the text that identifies a row, used both to catch two rows with the same identity and to
// look a row up in runBy(). An editor page row with message fileUtilityAPI and action
// getFileContent gives "editor page: fileUtilityAPI getFileContent". A window row with message
// Save and an empty action gives "window: Save", with no trailing space.
QString key(const Row &row)
{
    // Built once. An origin missing from this map gets an empty label from QHash::value, so its
    // key would begin with ": ".
    static const QHash<Origin, QString> origins{{Origin::editorPage, QStringLiteral("editor page")},
                                                {Origin::diagramPage, QStringLiteral("diagram page")},
                                                {Origin::chatPage, QStringLiteral("chat page")},
                                                {Origin::assistantPage, QStringLiteral("assistant page")},
                                                {Origin::window, QStringLiteral("window")}};
    QString name = origins.value(row.origin) + QStringLiteral(": ") + QString::fromLatin1(row.message);
    // row.action must point to a string, empty or not; its first character decides whether the
    // action is appended after a space.
    if (*row.action)
        name += QLatin1Char(' ') + QString::fromLatin1(row.action);
    return name;
}

// The tests that run each row that concerns a document against what may come between its start
// and its end (another file shown, a dialog or a question open, a quit under way, the editor page
// slow or ended, another program changing the file), as suite::function.
const QHash<QString, QStringList> &runBy()
{
    // Keys must be spelled exactly as key() builds them, with label, colon, message and action. A
    // key matching no row fails eachRowSaysItsDocumentAndItsTests with "no row". A test name that
    // testFunctions() does not find fails it with "no test". A row concerning a document that is
    // missing here fails with "names no test". The table is a function-local static, built on
    // first call and returned by reference, so repeated lookups per row do not rebuild it.
    static const QHash<QString, QStringList> tests{
        {QStringLiteral("editor page: contentChangeHandler"),
         {QStringLiteral("tst_heldkeys::keysTypedBeforeASwitchStayWithTheirFile"),
          QStringLiteral("tst_heldinput::anEditOfAForgottenSessionGoesIntoNoOtherDocument"),
          QStringLiteral("tst_pageprocess::keysOfTheFileLeftNeverGoIntoTheFileShownAfterAnEnd"),
          QStringLiteral("tst_currentfile::anEditOnItsWayStaysWithItsDocument"),
          QStringLiteral("tst_outsidechanges::withEditsAnOutsideChangeIsToldAndTheSaveAsks")}},
        {QStringLiteral("editor page: fileContentChangedHandler"),
         {QStringLiteral("tst_pagebridge::modifiedMarkFollowsThePage"),
          QStringLiteral("tst_currentfile::anEditOnItsWayStaysWithItsDocument")}},
        {QStringLiteral("editor page: contentHandler"),
         {QStringLiteral("tst_heldinput::theDrawingShowsTheFileOpenedNotEditsOfTheFileLeft")}},
        {QStringLiteral("editor page: getOriginalContentHandler"),
         {QStringLiteral("tst_pageroads::aReviewEndedBeforeASwitchEndsThatReviewOnly")}},
        {QStringLiteral("editor page: acceptChangesHandler"),
         {QStringLiteral("tst_heldinput::anAcceptClickedBeforeASwitchAcceptsItsReview"),
          QStringLiteral("tst_pageroads::aReviewEndedBeforeASwitchEndsThatReviewOnly")}},
        {QStringLiteral("editor page: getCurrentFileHandler"),
         {QStringLiteral("tst_pageprocess::anEditorThatEndsIsLoadedAgainWithTheTextHeld"),
          QStringLiteral("tst_currentfile::anOpeningBeforeTheEditorLoadedShowsItsText")}},
        {QStringLiteral("editor page: fileUtilityAPI getCurrentSelectedFile"),
         {QStringLiteral("tst_fileutilityinterface::theShownFileIsReachedWithoutARow")}},
        {QStringLiteral("editor page: fileUtilityAPI getCurrentSelectedFileContent"),
         {QStringLiteral("tst_pageroads::textTakenInThroughALinkIsNoPagesOnEveryRoad"),
          QStringLiteral("tst_pageroads::aLinkRepointedUnderTheRequestsBreaksNoAnswer")}},
        {QStringLiteral("editor page: fileUtilityAPI getFileContent"),
         {QStringLiteral("tst_pageroads::aNameFindsOneFileOnEveryRoad"),
          QStringLiteral("tst_pageroads::aListedFileTurnedIntoALinkIsNoPagesOnEveryRoad")}},
        {QStringLiteral("editor page: fileUtilityAPI setFileContent"),
         {QStringLiteral("tst_pageroads::aProposalAwaitsReviewFromTheMomentItIsTaken"),
          QStringLiteral("tst_pageroads::aProposalIsReviewedAgainstTheKeysOnTheirWay"),
          QStringLiteral("tst_fileutilityinterface::proposalForATreeFileShowsTheDiff")}},
        {QStringLiteral("editor page: fileUtilityAPI saveFileChanges"),
         {QStringLiteral("tst_pageroads::aSaveAfterASwitchSavesNoOtherFilesText"),
          QStringLiteral("tst_pageroads::aPagesSaveWritesOnlyTheFileItWasCheckedFor"),
          QStringLiteral("tst_pageroads::aPageEndedDuringASaveEmptiesNoFile")}},
        {QStringLiteral("editor page: fileUtilityAPI createNewFile"),
         {QStringLiteral("tst_pageroads::aPagesOpeningWaitsForTheStepUnderWay"),
          QStringLiteral("tst_pageroads::aNewFileKeepsOneRuleOnEveryRoad")}},
        {QStringLiteral("editor page: fileUtilityAPI selectFileAndShowCodeEditor"),
         {QStringLiteral("tst_pageroads::aPagesOpeningWaitsForTheStepUnderWay")}},
        {QStringLiteral("editor page: fileUtilityAPI applyAllChanges"),
         {QStringLiteral("tst_pageroads::aProposalAwaitsReviewFromTheMomentItIsTaken"),
          QStringLiteral("tst_fileutilityinterface::applyAndUndoReportFailures")}},
        {QStringLiteral("editor page: fileUtilityAPI undoAllChanges"),
         {QStringLiteral("tst_fileutilityinterface::undoReloadLeavesAFileOpenedMeanwhile")}},
        {QStringLiteral("editor page: fileUtilityAPI saveFileAs"),
         {QStringLiteral("tst_currentfile::saveAsEndsOnTheDocumentItBeganFor")}},
        {QStringLiteral("editor page: fileUtilityAPI shareFile"),
         {QStringLiteral("tst_fileutilityinterface::shareFileSucceedsOnlyWhenTheShareDialogOpens")}},
        {QStringLiteral("diagram page: lineHighlightHandler"),
         {QStringLiteral("tst_pagebridge::lineHighlightOnlyForWholeIndexes")}},
        // The application's own chat page: its code and its Accept and Reject go into the editor
        // behind the keys; they are not yet run against a switch or a held page.
        {QStringLiteral("chat page: aiCodeHandler"), {QStringLiteral("tst_pagebridge::injectedInterfacesPostTheExpectedMessages")}},
        {QStringLiteral("chat page: hideDiffEditor"), {QStringLiteral("tst_pagebridge::injectedInterfacesPostTheExpectedMessages")}},
        {QStringLiteral("chat page: hideDiffAndRestoreOriginal"),
         {QStringLiteral("tst_pagebridge::injectedInterfacesPostTheExpectedMessages")}},
        {QStringLiteral("assistant page: getSequenceCodeHandler"),
         {QStringLiteral("tst_pageroads::codeAskedDuringASwitchIsOnlyTheFileSwitchedTo")}},
        {QStringLiteral("assistant page: aiCodeHandler"),
         {QStringLiteral("tst_pageroads::codeIsProposedForTheDocumentThePageRead"),
          QStringLiteral("tst_pageroads::acceptAllAndRejectAllEndTheUntitledReviewWhileAFileIsShown")}},
        {QStringLiteral("assistant page: hideDiffEditor"),
         {QStringLiteral("tst_remotefileutility::acceptSavesOnlyTheProposedFiles"),
          QStringLiteral("tst_remotefileutility::failedAcceptKeepsTheTextAndAsksOnce"),
          QStringLiteral("tst_remotewebview::aPagesAcceptAllIsNotTheUsers"),
          QStringLiteral("tst_pageroads::aSecondAcceptAllSaysNoFailure"),
          QStringLiteral("tst_pageroads::anAcceptAnsweredAfterANewerProposalKeepsThatReview")}},
        {QStringLiteral("assistant page: hideDiffAndRestoreOriginal"),
         {QStringLiteral("tst_remotefileutility::rejectKeepsTheUsersOwnText"),
          QStringLiteral("tst_remotefileutility::rejectAfterAnOutsideChangeShowsTheDisk")}},
        {QStringLiteral("assistant page: fileUtilityAPI getCurrentSelectedFile"),
         {QStringLiteral("tst_remotefileutility::currentFileAnswers")}},
        {QStringLiteral("assistant page: fileUtilityAPI getCurrentFile"),
         {QStringLiteral("tst_remotefileutility::theShownTextHoldsTheKeysTypedBeforeTheRequest")}},
        {QStringLiteral("assistant page: fileUtilityAPI getCurrentSelectedFileContent"),
         {QStringLiteral("tst_pageroads::textTakenInThroughALinkIsNoPagesOnEveryRoad")}},
        {QStringLiteral("assistant page: fileUtilityAPI getFileContent"),
         {QStringLiteral("tst_pageroads::aNameFindsOneFileOnEveryRoad"),
          QStringLiteral("tst_remotefileutility::fileContentPrefersUnsavedAndProposedText")}},
        {QStringLiteral("assistant page: fileUtilityAPI setFileContent"),
         {QStringLiteral("tst_pageroads::aProposalsFileWaitsForAStepUnderWay"),
          QStringLiteral("tst_pageroads::aProposalAwaitsReviewFromTheMomentItIsTaken"),
          QStringLiteral("tst_pageroads::aProposalIsReviewedAgainstTheKeysOnTheirWay"),
          QStringLiteral("tst_pageroads::aProposalWaitingForADialogIsReviewedAgainstTheFileAsItIsThen")}},
        {QStringLiteral("assistant page: fileUtilityAPI saveFileChanges"),
         {QStringLiteral("tst_pageroads::aPagesSaveWritesOnlyTheFileItWasCheckedFor"),
          QStringLiteral("tst_pageroads::aPageEndedDuringASaveEmptiesNoFile"),
          QStringLiteral("tst_remotefileutility::pageSaveWaitsForTheReview")}},
        {QStringLiteral("assistant page: fileUtilityAPI createNewFile"),
         {QStringLiteral("tst_pageroads::aPagesOpeningWaitsForTheStepUnderWay"),
          QStringLiteral("tst_pageroads::aNewFileKeepsOneRuleOnEveryRoad")}},
        {QStringLiteral("assistant page: fileUtilityAPI selectFileAndShowCodeEditor"),
         {QStringLiteral("tst_pageroads::aPagesOpeningWaitsForTheStepUnderWay")}},
        {QStringLiteral("assistant page: fileUtilityAPI applyAllChanges"),
         {QStringLiteral("tst_pageroads::aProposalAwaitsReviewFromTheMomentItIsTaken")}},
        {QStringLiteral("assistant page: fileUtilityAPI undoAllChanges"),
         {QStringLiteral("tst_remotefileutility::undoRestoresTheEditor")}},
        {QStringLiteral("window: switch to another document"),
         {QStringLiteral("tst_heldkeys::keysTypedBeforeASwitchStayWithTheirFile"),
          QStringLiteral("tst_pageroads::keysNotTakenAreNamedByTheDocumentTheyWereTypedInto"),
          QStringLiteral("tst_pagereloaddesktop::keysGoneWithAnEndedPageAreSaid")}},
        {QStringLiteral("window: Save"),
         {QStringLiteral("tst_heldkeys::aSaveBeforeASwitchSavesItsOwnFile"),
          QStringLiteral("tst_pageroads::aSaveEndsWithoutSettlingAProposalMadeMeanwhile"),
          QStringLiteral("tst_outsidechanges::everySaveRoadAsks")}},
        {QStringLiteral("window: Save As"),
         {QStringLiteral("tst_currentfile::saveAsEndsOnTheDocumentItBeganFor"),
          QStringLiteral("tst_pageroads::aPagesOpeningWaitsForTheStepUnderWay"),
          QStringLiteral("tst_pageroads::anUntitledSaveAsWritesNoProposalOnItsWay")}},
        {QStringLiteral("window: Export"),
         {QStringLiteral("tst_heldkeys::anExportNeverWritesAnotherDocumentsDrawing"),
          QStringLiteral("tst_pageroads::anExportOntoItsOwnFileSavesNoOtherDocument")}},
        {QStringLiteral("window: Accept (review bar)"),
         {QStringLiteral("tst_heldinput::anAcceptClickedBeforeASwitchAcceptsItsReview"),
          QStringLiteral("tst_fileactions::acceptOfARestoredReviewAsksBeforeWritingOverAChange")}},
        {QStringLiteral("window: quit question"),
         {QStringLiteral("tst_pageroads::aPagesOpeningWaitsForTheStepUnderWay"),
          QStringLiteral("tst_pageroads::aProposalsFileWaitsForAStepUnderWay"),
          QStringLiteral("tst_pageroads::keysNotTakenAreNamedByTheDocumentTheyWereTypedInto"),
          QStringLiteral("tst_quitrecovery::aQuitWhoseCopyCannotBeWrittenAsks")}},
        {QStringLiteral("window: overwrite question"),
         {QStringLiteral("tst_outsidechanges::overwriteAsksAgainAfterASecondOutsideChange"),
          QStringLiteral("tst_outsidechanges::aChangeMadeWhileTheSaveWritesIsAsked")}},
        {QStringLiteral("window: file handed over"),
         {QStringLiteral("tst_currentfile::aFileHandedOverWaitsForAnOpenDialog"),
          QStringLiteral("tst_heldkeys::aFileHandedOverWhileKeysAreTakenInWaits")}},
        {QStringLiteral("window: another program changes the file"),
         {QStringLiteral("tst_outsidechanges::withEditsAnOutsideChangeIsToldAndTheSaveAsks"),
          QStringLiteral("tst_heldkeys::anOutsideChangeWhileTheEditorLagsIsShownOnlyOverTheSavedText"),
          QStringLiteral("tst_pageroads::aPagesOpeningWaitsForTheStepUnderWay")}},
    };
    return tests;
}

// The test functions of the suites under tests/, as suite::function.
QSet<QString> testFunctions()
{
    // Holds suite::function strings gathered across the searched folders, such as
    // tst_pageroads::aNameFindsOneFileOnEveryRoad.
    QSet<QString> found;
    // A test function is recognised only as a line of exactly four spaces, void, a letters-only
    // name and empty parentheses, with nothing after them; MultilineOption makes ^ and $ match at
    // each line. A slot with parameters, with its brace on the same line, or indented otherwise is
    // not listed. The pattern is static, so it is compiled once.
    static const QRegularExpression function(QStringLiteral("^    void ([A-Za-z]+)\\(\\)$"),
                                             QRegularExpression::MultilineOption);
    // Only tests/app, tests/assistant and tests/webbridge are searched, so a test named in runBy()
    // that lives in any other folder counts as missing.
    for (const QString folder : {QStringLiteral("app"), QStringLiteral("assistant"), QStringLiteral("webbridge")}) {
        const QDir dir(sourceRoot() + QStringLiteral("/tests/") + folder);
        for (const QString &name : dir.entryList({QStringLiteral("tst_*.cpp")}, QDir::Files)) {
            // chopped(4) drops ".cpp", so tst_pageroads.cpp becomes the suite tst_pageroads.
            const QString suite = name.chopped(4);
            // A source file that cannot be read contributes no functions, so tests named from it
            // fail as missing.
            for (auto it = function.globalMatch(readSource(QStringLiteral("tests/") + folder + QLatin1Char('/') + name));
                 it.hasNext();)
                found.insert(suite + QStringLiteral("::") + it.next().captured(1));
        }
    }
    return found;
}

} // namespace

// Checks the document step table against the message names the pages are given at run time,
// against the names the dispatchers' source registers or compares with, and against the test
// functions found under tests/. The last two are read as text from the source tree, so results
// follow the source as written there.
class DocumentStepsTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function. When the table's own source cannot be read, the root is
    // taken as wrong and the function is skipped, because the source-scanning checks would
    // otherwise compare against empty sets.
    void init()
    {
        if (readSource(QStringLiteral("src/webbridge/DocumentStepTable.cpp")).isEmpty())
            QSKIP("ORVINTA_SOURCE_DIR does not name the source tree");
    }

    // Each page is given the messages of its rows, and its dispatcher handles each of them and
    // no other.
    void eachPageHasTheMessagesOfItsRows()
    {
        using Kind = LocalHTMLWebView::PageKind;
        // Each of the application's own page kinds must be given exactly the message names of the
        // rows of its origin.
        QCOMPARE(LocalHTMLWebView::handlerNamesFor(Kind::Editor), DocumentStepTable::messageNames(Origin::editorPage));
        QCOMPARE(LocalHTMLWebView::handlerNamesFor(Kind::Diagram), DocumentStepTable::messageNames(Origin::diagramPage));
        QCOMPARE(LocalHTMLWebView::handlerNamesFor(Kind::Chat), DocumentStepTable::messageNames(Origin::chatPage));
        // The assistant page's names come from a static member of RemoteWebView rather than from a
        // page kind.
        QCOMPARE(RemoteWebView::messageHandlerNames, DocumentStepTable::messageNames(Origin::assistantPage));

        // The application's own pages route each name they are given (one router for the three).
        QSet<QString> routed;
        // Registrations are found as m_router.add(QStringLiteral("name") in the view's source; a
        // name registered in any other form is not seen here.
        static const QRegularExpression added(QStringLiteral("m_router\\.add\\(QStringLiteral\\(\"([A-Za-z]+)\"\\)"));
        for (auto it = added.globalMatch(readSource(QStringLiteral("src/webbridge/LocalHTMLWebView.cpp"))); it.hasNext();)
            routed.insert(it.next().captured(1));
        QSet<QString> ownPages;
        // The three origins are merged because one router serves all three pages, so a name given
        // to two pages is counted once.
        for (const Origin origin : {Origin::editorPage, Origin::diagramPage, Origin::chatPage})
            for (const QString &name : DocumentStepTable::messageNames(origin))
                ownPages.insert(name);
        // Fails in both directions: a routed name that no page is given, or a given name that
        // nobody routes.
        QCOMPARE(routed, ownPages);
        // The assistant's coordinator answers each of its names, and no other.
        const QSet<QString> assistant =
            namesComparedWith(readSource(QStringLiteral("src/assistant/RemoteWebViewCoordinator.cpp")), QStringLiteral("name"));
        // The list is turned into a set, so only membership is compared, not order or repeats.
        const QStringList names = DocumentStepTable::messageNames(Origin::assistantPage);
        QCOMPARE(assistant, QSet<QString>(names.begin(), names.end()));
    }

    // Each file request a dispatcher answers has a row, and each row's request is answered;
    // one without a row is refused as unknown.
    void eachFileRequestHasItsRow_data()
    {
        // origin is stored as an int because the column type must be one QTest can hold; the test
        // casts it back to Origin.
        QTest::addColumn<int>("origin");
        QTest::addColumn<QString>("dispatcher");
        QTest::addColumn<QString>("variable");
        // Each dispatcher's source names its request in a different variable: action in the editor
        // page's FileUtilityInterface, name in the assistant's RemoteFileUtilityHandler.
        QTest::newRow("editor page") << int(Origin::editorPage) << QStringLiteral("src/webbridge/FileUtilityInterface.cpp")
                                     << QStringLiteral("action");
        QTest::newRow("assistant page") << int(Origin::assistantPage)
                                        << QStringLiteral("src/assistant/RemoteFileUtilityHandler.cpp")
                                        << QStringLiteral("name");
    }
    void eachFileRequestHasItsRow()
    {
        QFETCH(int, origin);
        QFETCH(QString, dispatcher);
        QFETCH(QString, variable);
        QSet<QString> rows;
        // Only rows of this origin whose message is fileUtilityAPI are file requests, and their
        // actions form the expected set. The fields are C strings, so they are compared as Latin-1
        // text.
        for (const Row &row : DocumentStepTable::rows())
            if (int(row.origin) == origin && QLatin1String(row.message) == QLatin1String("fileUtilityAPI"))
                rows.insert(QString::fromLatin1(row.action));
        // Fails for a request the dispatcher compares with that has no row, and for a row's action
        // the dispatcher never compares with.
        QCOMPARE(namesComparedWith(readSource(dispatcher), variable), rows);
        // Each row's action must also be accepted by the table's own lookup, so the table and the
        // dispatchers agree at run time as well as in source.
        for (const QString &action : rows)
            QVERIFY(DocumentStepTable::fileRequest(Origin(origin), action));
        // deleteFile stands for a request with no row, and the lookup must refuse it for both
        // origins.
        QVERIFY(!DocumentStepTable::fileRequest(Origin(origin), QStringLiteral("deleteFile")));
    }

    // Each row that concerns a document says where that document is taken, and names tests
    // that exist and run it against what may come between its start and its end.
    void eachRowSaysItsDocumentAndItsTests()
    {
        // The test functions are gathered once, before the loop, and reused for every row.
        const QSet<QString> functions = testFunctions();
        QSet<QString> keys;
        for (const Row &row : DocumentStepTable::rows()) {
            const QString name = key(row);
            // Two rows with the same origin, message and action give the same key and fail here,
            // since runBy() could not tell them apart.
            QVERIFY2(!keys.contains(name), qPrintable(QStringLiteral("two rows for ") + name));
            keys.insert(name);
            // A row whose document is "none" concerns no document. It must list no tests, so a
            // stale runBy() entry fails, and the document checks are skipped for it.
            if (QLatin1String(row.document) == QLatin1String("none")) {
                QVERIFY2(!runBy().contains(name), qPrintable(name));
                continue;
            }
            // captured must be a non-empty C string; only its first character is tested.
            QVERIFY2(*row.captured, qPrintable(name + QStringLiteral(" does not say where its document is taken")));
            QVERIFY2(runBy().contains(name), qPrintable(name + QStringLiteral(" names no test")));
            // Each named test must be a function actually found in the tests' source, so a renamed
            // or removed test fails here.
            for (const QString &test : runBy().value(name))
                QVERIFY2(functions.contains(test), qPrintable(name + QStringLiteral(": no test ") + test));
        }
        // The reverse check. Together with the "none" rule above, it leaves runBy() keyed by
        // exactly the rows that concern a document.
        for (const QString &name : runBy().keys())
            QVERIFY2(keys.contains(name), qPrintable(QStringLiteral("no row ") + name));
    }
};

// Runs with a QCoreApplication; the functions only read source and compare tables, so nothing here
// needs widgets.
QTEST_GUILESS_MAIN(DocumentStepsTest)
#include "tst_documentsteps.moc"
