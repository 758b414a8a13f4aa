#pragma once

#include <QString>
#include <QStringList>

// Finds the diagram files (".txt", ".msd", ".sequence", in any letter case) of a folder and its
// subfolders, for importing them. Hidden files and folders and linked folders are skipped.
class DiagramFolderScanner
{
public:
    struct ScannedFile
    {
        QString path;
        // The folders between the scanned folder and the file, then the file's name.
        QStringList relativeComponents;
    };
    struct Result
    {
        QList<ScannedFile> files;
        // Every subfolder (relative path joined with "/") that holds an imported file, parents
        // before their children.
        QStringList subfolders;
    };

    // A file directly inside `folder` has depth 1. At most `maximumCount` files, in name order
    // (the files of a folder before those of its subfolders).
    static Result scan(const QString &folder, int maximumDepth = 3, int maximumCount = 100);
    static bool isDiagramFile(const QString &fileName);
};
