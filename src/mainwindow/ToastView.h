#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <optional>

class NoticeSource;

// The main window's notices: a box in the centre of the window while one of the application's
// notice flags is up (PDF export in progress, done or failed; file saved), and the messages the
// application asks the window to show, both read from the NoticeSource it is handed (failures
// name the file and the reason). A notice goes away after its time, or on a click when it allows
// that, and then lowers its flag. The progress notice stays until the export lowers its flag; a
// lasting message stays until it is clicked, making way for others meanwhile. While dialogs stand
// over the window the notice moves to the part of the window they leave free (NoticePlacement).
class ToastView : public QWidget
{
    Q_OBJECT
public:
    enum class Kind { progress, done, failure, message };
    struct Notice
    {
        Kind kind = Kind::message;
        QString title;
        QString subtitle;
        int durationMs = 0; // 0: until the flag is lowered (a message: until clicked)
        bool tapCloses = false;
        QString flag;       // the source's flag, empty for messages
    };

    static constexpr int noticeVisibleMs = 5000;
    static inline const QString dismissHint = QStringLiteral("Click to dismiss");
    static constexpr int errorVisibleMs = 8000;

    ToastView(NoticeSource *source, QWidget *parent);

    // What is shown now, if anything.
    std::optional<Notice> currentNotice() const;
    // The notice of a flag, as built now (the failure's subtitle is the message of the moment).
    Notice noticeForFlag(const QString &flag) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void refresh();
    void showNotice(const Notice &notice);
    // A message that stays until it is clicked.
    static bool isLasting(const Notice &notice);
    void close(bool lowering);
    void place();
    // The part of the window that the modal dialogs shown over it take, in the window's
    // coordinates; each such dialog is watched, so the notice moves when one moves or goes.
    QRect coveredByDialogs();

    NoticeSource *m_source;
    QWidget *m_window;
    std::optional<Notice> m_notice;
    bool m_showsMark = true; // the notice's mark, left out where it would not fit
    QTimer m_hideTimer;
    QList<Notice> m_pending; // messages waiting for the one shown
    QTimer m_spinTimer;
    QTimer m_placeTimer; // places the notice again once a dialog's coming or going has settled
    QList<QPointer<QWidget>> m_watchedDialogs;
    int m_spinStep = 0;
};
