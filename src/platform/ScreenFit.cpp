#include "platform/ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace ScreenFit {

QRect availableArea(const QWidget *window)
{
    const QScreen *screen = window ? window->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QSize fitted(const QWidget *window, const QSize &wanted)
{
    const QRect area = availableArea(window);
    if (area.isEmpty())
        return wanted;
    return wanted.boundedTo(area.size());
}

void fitDialog(QWidget *dialog)
{
    const QSize wanted = dialog->testAttribute(Qt::WA_Resized) ? dialog->size() : dialog->sizeHint();
    dialog->resize(fitted(dialog, wanted).expandedTo(dialog->minimumSizeHint()));
}

} // namespace ScreenFit
