#pragma once

// What a folder category shows: the entries of one folder as links, read
// without opening any of them. Folders come first, then files, each sorted
// by name the way a file manager sorts ("file2" before "file10", case
// ignored); hidden entries are left out. Each entry has the link type a drop
// of it would make. Pure of widgets, safe to run off the GUI thread.

#include <vector>

#include <QString>

// What an entry is, after symbolic links are followed.
enum class FolderEntryKind {
    Folder,
    Program,      // a file with an execute bit for this user
    DesktopEntry, // a ".desktop" file
    File,
    Fifo,     // listed, never opened
    Socket,   // listed, never opened
    Device,   // listed, never opened
    Dangling, // a symbolic link to nothing, or to what it may not reach
    Loop,     // a symbolic link that leads back into itself
};

struct FolderEntry {
    QString name; // the entry's own name, as shown
    QString path; // the folder joined with the name: the link's target
    FolderEntryKind kind = FolderEntryKind::File;
    bool operator==(const FolderEntry &) const = default;
};

enum class FolderProblem { None, Missing, NotAFolder, Unreadable };

struct FolderListing {
    FolderProblem problem = FolderProblem::None;
    // One line for the user when there is a problem, e.g. "Folder not found: /x".
    QString problemText;
    // The first entries in order, at most the limit.
    std::vector<FolderEntry> shown;
    // How many entries (not hidden) come after them.
    int more = 0;
    bool operator==(const FolderListing &) const = default;
};

// The link type (ctApplications, ctDirectories or ctFiles) an entry of this
// kind makes, as a drop of it would.
int FolderEntryLinkType(FolderEntryKind kind);

// Whether a click on an entry of this kind can open it: not a FIFO, socket or
// device, nor a symbolic link to nothing or into itself.
bool FolderEntryOpens(FolderEntryKind kind);

// Whether a comes before b in a folder category: folders first, then by name
// in a file manager's order. Digits compare as numbers, other characters
// case folded; names equal that way (case, leading zeros) fall back to their
// plain order, so the order is the same on every run and thread.
bool FolderEntryBefore(const FolderEntry &a, const FolderEntry &b);

// Lists folder: reads its entries and their kinds (never opening one), leaves
// the hidden ones out, and keeps the first limit in order. A folder of
// 100,000 entries takes well under 200 ms. A symbolic link to a folder is a
// folder. The problems: Missing ("Folder not found: PATH"), NotAFolder ("Not
// a folder: PATH") and Unreadable ("Folder cannot be read: PATH (REASON)",
// the system's text for the error), each with nothing shown.
FolderListing ListFolder(const QString &folder, int limit = 50);
