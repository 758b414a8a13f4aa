/*
 * Lists the six main-window layouts and converts each to and from its title, the form in which a
 * layout is stored. fromRawValue tries the cases of allCases in turn.
 */
#include "settings/AppLayout.h"

namespace AppLayouts {

QList<AppLayout> allCases()
{
    return {AppLayout::mainOnly,     AppLayout::leftAndMain,       AppLayout::leftMainRight,
            AppLayout::mainAndRight, AppLayout::leftSplitVertical, AppLayout::codeEditorLeftMainAndFileListRight};
}

QString rawValue(AppLayout layout)
{
    switch (layout) {
    case AppLayout::mainOnly: return QStringLiteral("Main Area Only");
    case AppLayout::leftAndMain: return QStringLiteral("Left Sidebar and Main Area");
    case AppLayout::leftMainRight: return QStringLiteral("Left Sidebar, Main Area and Right Sidebar");
    case AppLayout::mainAndRight: return QStringLiteral("Main Area and Right Sidebar");
    case AppLayout::leftSplitVertical:
        return QStringLiteral("Left Sidebar, Split view (file list on top and code editor on bottom)");
    case AppLayout::codeEditorLeftMainAndFileListRight:
        return QStringLiteral("Code Editor on Left, Main Area and File List (Right)");
    }
    // Reached only for a value outside the enum. It gives an empty title, which fromRawValue never
    // matches because every real title is non-empty.
    return {};
}

std::optional<AppLayout> fromRawValue(const QString &title)
{
    // A stored title that matches no layout, including one with different wording, gives none; the
    // manager then falls back to leftMainRight.
    for (AppLayout layout : allCases())
        if (rawValue(layout) == title)
            return layout;
    return std::nullopt;
}

} // namespace AppLayouts
