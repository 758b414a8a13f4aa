#pragma once

// The base of suites that drive the real main window with its editor and diagram pages, as a
// user does: the application's delegate, its window, a folder for the suite's files, and the
// notices the window was asked to show.

#include "PageTestSupport.h"
#include "TestFiles.h"
#include "app/MainWindowAdapters.h"
#include "mainwindow/ContentView.h"
#include "platform/Preferences.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QSize>
#include <QStringList>
#include <QTemporaryDir>

class AppWindowSuite : public QObject
{
protected:
    AppDelegate *m_delegate = nullptr;
    ContentView *m_window = nullptr;
    QTemporaryDir m_dir;
    // The notices the window was asked to show: the message, and whether it tells of a failure.
    QList<QPair<QString, bool>> m_notices;

    WebView *editor() const { return m_delegate->sidebarWebView(); }
    WebView *diagram() const { return m_delegate->indexWebView(); }
    QString editorText() { return PageTest::value(editor(), QStringLiteral("window.codeEditor.getValue()")).toString(); }

    // The failures among the notices, and the other notices, in the order they were shown.
    QStringList failures() const { return notices(true); }
    QStringList messages() const { return notices(false); }

    // Writes a file of the suite's folder (`name` may lead through folders, made as needed);
    // answers its path.
    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        TestFiles::writeBytes(path, bytes);
        return path;
    }

    // Starts from empty preferences, makes the delegate and shows its window; true once its
    // editor and diagram pages answer.
    bool openWindow(QSize size = QSize(1200, 700))
    {
        if (!m_dir.isValid()) {
            qWarning() << "the suite's folder could not be made";
            return false;
        }
        Preferences::standard().clear();
        m_delegate = new AppDelegate;
        connect(m_delegate, &AppDelegate::noticeRequested, this,
                [this](const QString &message, bool error) { m_notices.append({message, error}); });
        m_window = new ContentView((new MainWindowAdapters(m_delegate, m_delegate))->services());
        m_window->resize(size);
        m_window->show();
        return PageTest::waitForWindowPages(m_delegate);
    }
    void closeWindow()
    {
        delete m_window;
        delete m_delegate;
    }

private:
    QStringList notices(bool failures) const
    {
        QStringList messages;
        for (const auto &[message, error] : m_notices)
            if (error == failures)
                messages << message;
        return messages;
    }
};
