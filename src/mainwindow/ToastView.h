#pragma once

#include <QLabel>
#include <QTimer>

class AppDelegate;

// The transient notices of the main window (save, export progress, export result), shown at
// the bottom of the window while the delegate's notice flags are set.
class ToastView : public QLabel
{
    Q_OBJECT
public:
    ToastView(AppDelegate *delegate, QWidget *parent);

    static constexpr int visibleMs = 2000;
    static constexpr int noticeVisibleMs = 5000;
    static constexpr int errorVisibleMs = 8000;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void update();
    void showText(const QString &text, bool error, bool sticky);
    void place();
    // Shows the next waiting message; false when none waits.
    bool showNextMessage();

    AppDelegate *m_delegate;
    QTimer m_hideTimer;
    QList<QPair<QString, bool>> m_pending;
    bool m_showingMessage = false;
};
