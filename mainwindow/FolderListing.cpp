#include "FolderListing.h"

#include "Kvguiglobals.h"

int FolderEntryLinkType(FolderEntryKind kind)
{
    switch (kind) {
    case FolderEntryKind::Folder:
        return ctDirectories;
    case FolderEntryKind::Program:
    case FolderEntryKind::DesktopEntry:
        return ctApplications;
    default:
        return ctFiles;
    }
}

bool FolderEntryBefore(const FolderEntry &a, const FolderEntry &b)
{
    return a.name < b.name; // to be written
}

FolderListing ListFolder(const QString &, int)
{
    return {}; // to be written
}
