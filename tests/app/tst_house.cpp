// Who may include whom under src/: only the application layer (src/app and src/main.cpp) knows
// the delegate, and the includes between subsystem folders form no circle, so every folder can
// be read, built and tested with only the folders below it.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <functional>

namespace {

// Returns an empty string when ORVINTA_SOURCE_DIR is unset or empty, so initTestCase can skip
// rather than scan some other directory; otherwise "/src" is appended to the variable's value.
QString sourceRoot()
{
    const QByteArray root = qgetenv("ORVINTA_SOURCE_DIR");
    return root.isEmpty() ? QString() : QString::fromLocal8Bit(root) + QStringLiteral("/src");
}

// One quoted include found in a source file, with its 1-based line number so a failure can point
// at it.
struct Include
{
    QString file;   // relative to src/
    QString target; // as written, e.g. "documents/FileDiskState.h"
    int line = 0;
};

// Walks every .h and .cpp file below root, recursively, and records each quoted include.
// Angle-bracket includes such as Qt headers are not matched, and a file that fails to open is
// skipped silently.
QList<Include> includesUnder(const QString &root)
{
    // Static, so the pattern is compiled once. It allows spaces around the hash and captures the
    // text between the quotes.
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s+\"([^\"]+)\""));
    QList<Include> found;
    QDirIterator it(root, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString relative = QDir(root).relativeFilePath(path);
        int number = 0;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine());
            ++number;
            const auto match = include.match(line);
            if (match.hasMatch())
                found.append({relative, match.captured(1), number});
        }
    }
    return found;
}

// The subsystem folder of a path relative to src/ ("" for src/main.cpp and other top files).
QString folderOf(const QString &relative)
{
    // Only the first slash counts, so "documents/sub/File.h" gives "documents". A target written
    // with no folder also gives "".
    const qsizetype slash = relative.indexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : relative.left(slash);
}

bool isApplicationLayer(const QString &relative)
{
    // Only src/main.cpp counts, not a main.cpp in a subfolder.
    return folderOf(relative) == QLatin1String("app") || relative == QLatin1String("main.cpp");
}

// One circle through the folder graph, as "a -> b -> a", or empty.
QString findCircle(const QHash<QString, QSet<QString>> &edges)
{
    // Depth-first search. Open marks folders on the current path, so reaching one again closes a
    // circle. Done marks folders already known to lead to none, so they are not entered again.
    enum class Mark { none, open, done };
    QHash<QString, Mark> marks;
    QStringList stack;
    QString circle;
    std::function<bool(const QString &)> visit = [&](const QString &folder) {
        marks[folder] = Mark::open;
        stack.append(folder);
        // Targets are sorted, and so are the starting folders below. The same graph therefore
        // always reports the same circle, which aCircleIsFound relies on.
        QStringList next(edges.value(folder).cbegin(), edges.value(folder).cend());
        next.sort();
        for (const QString &to : next) {
            if (marks.value(to) == Mark::open) {
                // The circle starts at the stack entry equal to the revisited folder, which drops
                // the path that led into it. With stack [documents, platform, webbridge] and to =
                // documents, this gives "documents -> platform -> webbridge -> documents".
                circle = stack.mid(stack.indexOf(to)).join(QStringLiteral(" -> ")) + QStringLiteral(" -> ") + to;
                return true;
            }
            if (marks.value(to) == Mark::none && visit(to))
                return true;
        }
        stack.removeLast();
        marks[folder] = Mark::done;
        return false;
    };
    QStringList folders = edges.keys();
    folders.sort();
    for (const QString &folder : folders)
        if (marks.value(folder) == Mark::none && visit(folder))
            return circle;
    return {};
}

} // namespace

class HouseTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (sourceRoot().isEmpty() || !QDir(sourceRoot()).exists())
            QSKIP("ORVINTA_SOURCE_DIR does not name the source tree");
    }

    void onlyTheApplicationLayerKnowsTheDelegate()
    {
        QStringList offenders;
        // The first pass flags quoted includes of anything in app/. The second pass flags any
        // whole-word AppDelegate outside the application layer, which also catches forward
        // declarations and uses without an include.
        for (const Include &include : includesUnder(sourceRoot()))
            if (folderOf(include.target) == QLatin1String("app") && !isApplicationLayer(include.file))
                offenders << QStringLiteral("%1:%2 includes %3").arg(include.file).arg(include.line).arg(include.target);
        QDirIterator it(sourceRoot(), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        static const QRegularExpression delegateUse(QStringLiteral("\\bAppDelegate\\b"));
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = QDir(sourceRoot()).relativeFilePath(path);
            if (isApplicationLayer(relative))
                continue;
            QFile file(path);
            // Unlike includesUnder, an unreadable file fails the test here.
            QVERIFY(file.open(QIODevice::ReadOnly));
            if (delegateUse.match(QString::fromUtf8(file.readAll())).hasMatch())
                offenders << relative + QStringLiteral(" names AppDelegate");
        }
        // Offenders are gathered before failing, so one run lists all of them, one per line.
        QVERIFY2(offenders.isEmpty(), qPrintable(offenders.join(QLatin1Char('\n'))));
    }

    // Requests are made in one place, which gives each its limit, deadline, account and
    // redirect policy: nowhere else is a network access manager made or its answer limit set.
    void requestsHaveOneMaker()
    {
        static const QRegularExpression maker(
            QStringLiteral("\\bQNetworkAccessManager\\b|\\bAnswerSizeLimit::apply\\b|RedirectPolicyAttribute"));
        const QStringList gate{QStringLiteral("platform/NetworkRequests.cpp"), QStringLiteral("platform/AnswerSizeLimit.cpp"),
                               QStringLiteral("platform/AnswerSizeLimit.h")};
        QStringList offenders;
        QDirIterator it(sourceRoot(), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = QDir(sourceRoot()).relativeFilePath(path);
            // The gate files and NetworkRequests.h are the only ones allowed to name these.
            if (gate.contains(relative) || relative == QLatin1String("platform/NetworkRequests.h"))
                continue;
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            if (maker.match(QString::fromUtf8(file.readAll())).hasMatch())
                offenders << relative;
        }
        QVERIFY2(offenders.isEmpty(), qPrintable(offenders.join(QLatin1Char('\n'))));
    }

    void foldersIncludeEachOtherWithoutACircle()
    {
        QHash<QString, QSet<QString>> edges;
        QHash<QString, QString> example;
        for (const Include &include : includesUnder(sourceRoot())) {
            const QString from = folderOf(include.file);
            const QString to = folderOf(include.target);
            // Top-level files, includes within one folder, and targets whose first part is not a
            // folder under src/ add no edge.
            if (from.isEmpty() || to.isEmpty() || from == to || !QDir(sourceRoot() + QLatin1Char('/') + to).exists())
                continue;
            edges[from].insert(to);
            // Only the last include seen for each folder pair is kept, which is enough to explain
            // one step of a circle.
            example.insert(from + QStringLiteral(" -> ") + to, include.file + QStringLiteral(" includes ") + include.target);
        }
        const QString circle = findCircle(edges);
        if (!circle.isEmpty()) {
            QStringList why;
            const QStringList steps = circle.split(QStringLiteral(" -> "));
            // A circle of n folders splits into n+1 steps, so the loop explains n edges. For "a ->
            // b -> a" it looks up "a -> b" and then "b -> a".
            for (qsizetype i = 0; i + 1 < steps.size(); ++i)
                why << example.value(steps[i] + QStringLiteral(" -> ") + steps[i + 1]);
            QFAIL(qPrintable(circle + QLatin1Char('\n') + why.join(QLatin1Char('\n'))));
        }
    }

    // The check itself finds a circle where there is one.
    void aCircleIsFound()
    {
        QHash<QString, QSet<QString>> edges;
        edges[QStringLiteral("webbridge")] = {QStringLiteral("documents")};
        edges[QStringLiteral("documents")] = {QStringLiteral("platform")};
        QVERIFY(findCircle(edges).isEmpty());
        edges[QStringLiteral("platform")] = {QStringLiteral("webbridge")};
        // Adding platform -> webbridge closes the circle. The search starts from the
        // alphabetically first folder, documents, so the report begins there.
        QCOMPARE(findCircle(edges), QStringLiteral("documents -> platform -> webbridge -> documents"));
    }
};

// Needs no GUI application object, since the tests only read files.
QTEST_GUILESS_MAIN(HouseTest)
#include "tst_house.moc"
