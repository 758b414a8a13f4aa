#include "platform/ScrollBarLook.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

namespace {

// Every part of the bar is given, as a style sheet that styles only some parts leaves the others
// to the default style's look.
const char *const kSheet = R"(
QScrollBar { background: palette(window); border: none; margin: 0; }
QScrollBar:horizontal { height: 12px; }
QScrollBar:vertical { width: 12px; }
QScrollBar::handle { background: palette(mid); border-radius: 4px; }
QScrollBar::handle:hover, QScrollBar::handle:pressed { background: palette(dark); }
QScrollBar::handle:horizontal { min-width: 24px; margin: 2px 1px; }
QScrollBar::handle:vertical { min-height: 24px; margin: 1px 2px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
)";

} // namespace

namespace ScrollBarLook {

void apply(QAbstractScrollArea *area)
{
    if (!area)
        return;
    const QString sheet = QString::fromLatin1(kSheet);
    area->horizontalScrollBar()->setStyleSheet(sheet);
    area->verticalScrollBar()->setStyleSheet(sheet);
}

} // namespace ScrollBarLook
