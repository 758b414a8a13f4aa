// A second program for drag and drop between programs: a small window at the place given that,
// when the left button goes down in it, drags the files and folders named on its command line as
// file URLs. It prints "ready" once its window is on screen and, when the drag ends, the action
// the target took ("copy", "move", "link" or "ignore"). It stays until it is ended, as a file
// manager would, so a target may still read the data after the drop. The drag offers copy, move
// and link and proposes copy; ORVINTA_DRAG_ACTIONS names the actions offered instead, the first
// one proposed ("move", "link,copy", ...), as file managers offer a move or a link.
//
//   orvinta_dragsource X Y PATH...

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <cstdio>

namespace {

class DragWindow : public QWidget
{
public:
    explicit DragWindow(QList<QUrl> urls) : m_urls(std::move(urls))
    {
        setWindowTitle(QStringLiteral("drag source"));
        setAttribute(Qt::WA_ShowWithoutActivating);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        auto *data = new QMimeData;
        data->setUrls(m_urls);
        auto *drag = new QDrag(this);
        drag->setMimeData(data);
        Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
        Qt::DropAction proposed = Qt::CopyAction;
        const QStringList named = qEnvironmentVariable("ORVINTA_DRAG_ACTIONS").split(QLatin1Char(','), Qt::SkipEmptyParts);
        if (!named.isEmpty()) {
            offered = {};
            for (const QString &name : named) {
                const Qt::DropAction one = name == QLatin1String("move") ? Qt::MoveAction
                                           : name == QLatin1String("link") ? Qt::LinkAction
                                                                           : Qt::CopyAction;
                if (!offered)
                    proposed = one;
                offered |= one;
            }
        }
        const Qt::DropAction action = drag->exec(offered, proposed);
        const char *name = action == Qt::CopyAction   ? "copy"
                           : action == Qt::MoveAction ? "move"
                           : action == Qt::LinkAction ? "link"
                                                      : "ignore";
        std::printf("%s\n", name);
        std::fflush(stdout);
    }

    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        auto *poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, [this, poll]() {
            if (!windowHandle() || !windowHandle()->isExposed())
                return;
            poll->stop();
            std::printf("ready\n");
            std::fflush(stdout);
        });
        poll->start(20);
    }

private:
    QList<QUrl> m_urls;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: orvinta_dragsource X Y PATH...\n");
        return 2;
    }
    QList<QUrl> urls;
    for (const QString &path : args.mid(3))
        urls.append(QUrl::fromLocalFile(path));
    DragWindow window(urls);
    window.setGeometry(args.at(1).toInt(), args.at(2).toInt(), 160, 80);
    window.show();
    return app.exec();
}
