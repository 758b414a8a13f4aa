#pragma once

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

class AppDelegate;
class QWidget;

// Stands before the main window's closing (a quit, its close button, a termination signal): the
// recovery copies are written first, and when unsaved text is left that no copy holds (the disk
// is full, the data folder takes no files), the user is asked whether to save it, to quit and
// lose it, or to stay. A save that succeeds goes on with the quit. A quit asked while that
// goes on joins it.
class QuitGuard : public QObject
{
    Q_OBJECT
public:
    QuitGuard(AppDelegate *delegate, QWidget *window);

    static inline const QString saveText = QStringLiteral("Save");
    static inline const QString loseText = QStringLiteral("Quit and Lose Changes");
    static inline const QString cancelText = QStringLiteral("Cancel");

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // `unkept`: path (empty for the untitled document) -> why its copy could not be written.
    // True when the user chose to quit without that text.
    bool ask(const QMap<QString, QString> &unkept);

    QPointer<AppDelegate> m_delegate;
    QPointer<QWidget> m_window;
    // The window's closing is under way (waiting for the editor's keys, or asking).
    bool m_closing = false;
    bool m_letGo = false;
    bool m_quitAfterSave = false;
};
