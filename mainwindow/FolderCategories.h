#pragma once

// Categories that show a folder. A category slot bound to a folder (the
// model's folderOf, kept in the ini file) shows the folder's entries as its
// rows instead of links of its own (FolderListing), and follows the folder
// as it changes, with bursts of changes gathered into one listing a quarter
// of a second after the last. Listing runs on a worker thread; the window
// never waits for a folder.
//
// The watcher looks at each bound folder and at the folder it lies in: the
// system reports a folder renamed away only to the folder around it. A
// change in either lists the folder again on the worker, with its identity
// (its device and inode, or that it is gone); the window hears of it only
// when the listing or the identity changed. Nothing is watched by time: at
// rest nothing wakes.

#include <array>
#include <memory>
#include <string>

#include <QObject>
#include <QStringList>
#include <QTimer>

#include "FolderListing.h"
#include "Kvguiglobals.h"

class QFileSystemWatcher;
class TKVParentPanel;

class FolderCategories : public QObject {
    Q_OBJECT
  public:
    // The most entries a folder category shows; a last row says how many
    // more there are and opens the folder.
    static constexpr int kShownEntries = kMaxLinks;

    explicit FolderCategories(TKVParentPanel *area);
    ~FolderCategories() override;

    // Follows the model's bindings: lists and watches the folders bound,
    // forgets the ones no longer bound, and writes the bindings to the ini
    // file when they changed.
    void Sync();
    // What category c shows: null when it is not bound, or before its first
    // listing arrived.
    const FolderListing *Listing(int category) const;
    bool Bound(int category) const;
    // Lists every bound folder again now (tests, and a wake after sleep).
    void Refresh();

  signals:
    // A listing arrived and the panel of category shows it.
    void listed(int category);

  private:
    struct Slot {
        std::string folder;
        std::unique_ptr<FolderListing> listing;
        int generation = 0;
        QString identity;  // of the folder when it was last listed
        QStringList watch; // what the watcher looks at for it
    };
    // What the worker found: the listing, the folder's identity and what to watch.
    struct Look {
        FolderListing listing;
        QString identity;
        QStringList watch;
    };
    void Changed(const QString &path);
    void List(int category);
    void Watch();
    void Arrived(int category, int generation, const Look &look);

    TKVParentPanel *m_area;
    std::array<Slot, kMaxCategories> m_slots;
    std::array<std::string, kMaxCategories> m_saved;
    bool m_savedKnown = false;
    QFileSystemWatcher *m_watcher = nullptr;
    QTimer m_settle;
};
