#pragma once

// The pieces of xdotool command lines that suites on a private X server use to move the real
// pointer, and the file list services those suites open files through.

#include "app/FileListServices.h"

#include <QPoint>
#include <QStringList>

namespace DesktopPointer {

// Moves the pointer to `point` of the screen.
inline QStringList at(QPoint point)
{
    return {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())};
}

// Lets the X server and the windows take in what came before.
inline QStringList settle()
{
    return {QStringLiteral("sleep"), QStringLiteral("0.3")};
}

// The application's own file list services, with the editor page taken as present: opening a
// file runs the delegate's real road without the pages drawn.
class OpeningServices : public FileListServices
{
public:
    using FileListServices::FileListServices;
    bool hasEditorPage() const override { return true; }
};

} // namespace DesktopPointer
