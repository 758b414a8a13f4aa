#pragma once

// Answers the next message box the application asks (a modal QMessageBox) by clicking the button
// named `answer`; `asked` gets its text, informative text and "[button]" names.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

inline void answerNextQuestion(const QString &answer, QString *asked)
{
    // `asked` lives in the test that asks; once that test has ended (the question never came),
    // the poll stops without touching it.
    const auto askingTest = []() { return QByteArray(QTest::currentTestFunction()) + '/' + QTest::currentDataTag(); };
    const QByteArray askedIn = askingTest();
    auto *poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer, asked, askedIn, askingTest] {
        if (askingTest() != askedIn) {
            poll->stop();
            poll->deleteLater();
            return;
        }
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll->stop();
        poll->deleteLater();
        *asked = box->text() + QLatin1Char('\n') + box->informativeText();
        for (QAbstractButton *button : box->buttons())
            *asked += QStringLiteral("\n[") + button->text() + QLatin1Char(']');
        for (QAbstractButton *button : box->buttons())
            if (button->text() == answer)
                button->click();
    });
    poll->start(20);
}
