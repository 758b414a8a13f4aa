#pragma once

#include "sidebar/VirtualFolder.h"

#include <QStringList>

// Every file path of the folder tree: the top-level folders in order, each walked depth first
// in the order of its children.
QStringList allVirtualFolderFilePaths(const QList<VirtualFolder> &folders);
