#pragma once

#include <QList>
#include <QString>
#include <optional>

// The six arrangements of the main window. A layout is stored by its title.
enum class AppLayout {
    mainOnly,
    leftAndMain,
    leftMainRight,
    mainAndRight,
    leftSplitVertical,
    codeEditorLeftMainAndFileListRight,
};

namespace AppLayouts {

// Every layout, in this order.
QList<AppLayout> allCases();
// The layout's title, its stored form.
QString rawValue(AppLayout layout);
// The layout whose title equals the text exactly, or none.
std::optional<AppLayout> fromRawValue(const QString &title);

} // namespace AppLayouts
