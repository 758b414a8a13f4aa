#pragma once

#include "platform/FileIdentity.h"

#include <QString>

// A file the pages' gate passed: its path as the application lists it and the file it was when
// it passed (device and inode). What is done for the request (a read, a write) reaches that
// file or nothing, whatever the path leads to by then.
struct PassedFile
{
    QString path;
    FileIdentity identity;
};
