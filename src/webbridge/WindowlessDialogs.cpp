#include "webbridge/WindowlessDialogs.h"

#include "platform/ConsoleLog.h"

#include <QCoreApplication>

void WindowlessDialogs::alert()
{
    note();
}

bool WindowlessDialogs::confirm(const QString &message)
{
    // The engine asks this, in its own words, when a page that asks to be kept is left.
    if (message == QCoreApplication::translate("QWebEnginePage", "Are you sure you want to leave this page? Changes that you made may not be saved."))
        return true;
    note();
    return false;
}

bool WindowlessDialogs::prompt()
{
    note();
    return false;
}

void WindowlessDialogs::note()
{
    if (m_noted)
        return;
    m_noted = true;
    consoleLog(QStringLiteral("🚫 The ") + m_page
               + QStringLiteral(" page's dialogs (alert, confirm, prompt) are answered without a window"));
}
