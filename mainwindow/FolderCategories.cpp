#include "FolderCategories.h"

#include <map>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSet>
#include <QThreadPool>

#include <sys/stat.h>

#include "CategoryPanels.h"
#include "Dialogs.h"

namespace {

// One worker for every folder: listings are rare, and a second one would
// only compete with the first for the disk.
QThreadPool &Lister()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        p->setExpiryTimeout(2000);
        return p;
    }();
    return *pool;
}

// The nearest folder that exists at or above path: where a folder that is
// gone will come back.
QString ExistingAtOrAbove(const QString &path)
{
    QString at = QDir::cleanPath(path);
    while (!at.isEmpty()) {
        if (QFileInfo(at).isDir())
            return at;
        const QString up = QFileInfo(at).path();
        if (up == at)
            break;
        at = up;
    }
    return {};
}

// What the folder at path is now: its device and inode, "file" when it is
// something else, empty when nothing is there.
QString Identity(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("file");
    return QStringLiteral("%1:%2").arg(st.st_dev).arg(st.st_ino);
}

QString Clean(const std::string &folder)
{
    return QDir::cleanPath(QString::fromStdString(folder));
}

} // namespace

FolderCategories::FolderCategories(TKVParentPanel *area) : QObject(area), m_area(area)
{
    // A download or a copy changes a folder many times in a row: one listing
    // follows the last change.
    m_settle.setSingleShot(true);
    m_settle.setInterval(250);
    connect(&m_settle, &QTimer::timeout, this, [this] { Refresh(); });
}

FolderCategories::~FolderCategories()
{
    // No listing may arrive for an object that is gone.
    for (Slot &slot : m_slots)
        ++slot.generation;
    Lister().waitForDone();
}

// Both follow the model at once, so that a panel rebuilt while categories
// move shows what its slot holds now, before the next Sync.
bool FolderCategories::Bound(int category) const
{
    return KVOP && category >= 0 && category < kMaxCategories && !KVOP->folderOf[category].empty();
}

const FolderListing *FolderCategories::Listing(int category) const
{
    if (!Bound(category))
        return nullptr;
    const Slot &slot = m_slots[static_cast<std::size_t>(category)];
    return slot.folder == KVOP->folderOf[category] ? slot.listing.get() : nullptr;
}

void FolderCategories::Sync()
{
    if (!KVOP)
        return;
    // A category that moved takes its folder's listing along; each slot
    // that changed is shown anew, and listed again.
    std::map<std::string, std::shared_ptr<FolderListing>> before;
    for (Slot &slot : m_slots)
        if (slot.listing)
            before[slot.folder] = std::shared_ptr<FolderListing>(std::move(slot.listing));
    bool changed = false;
    for (int c = 0; c < kMaxCategories; ++c) {
        Slot &slot = m_slots[static_cast<std::size_t>(c)];
        const std::string &folder = KVOP->folderOf[c];
        if (const auto kept = before.find(folder); kept != before.end() && !folder.empty())
            slot.listing = std::make_unique<FolderListing>(*kept->second);
        if (slot.folder == folder)
            continue;
        changed = true;
        slot.folder = folder;
        ++slot.generation;
        slot.watch.clear();
        if (!folder.empty())
            List(c);
        QMetaObject::invokeMethod(this, [this, c] { emit listed(c); }, Qt::QueuedConnection);
    }
    if (changed)
        Watch();
    // The bindings as loaded are what the ini file holds; later ones are
    // written when they differ.
    std::array<std::string, kMaxCategories> now;
    for (int c = 0; c < kMaxCategories; ++c)
        now[static_cast<std::size_t>(c)] = KVOP->folderOf[c];
    if (!m_savedKnown) {
        m_saved = now;
        m_savedKnown = true;
    } else if (now != m_saved && !KVOP->HasSnapshot()) {
        if (KVOP->SaveFolderBindings())
            m_saved = now;
        else
            WriteDebugLine(QStringLiteral("The folders of the categories were not saved: %1")
                               .arg(QString::fromStdString(KVOP->lastSaveError)));
    }
}

void FolderCategories::Refresh()
{
    for (int c = 0; c < kMaxCategories; ++c)
        if (Bound(c))
            List(c);
}

void FolderCategories::List(int category)
{
    Slot &slot = m_slots[static_cast<std::size_t>(category)];
    const int generation = ++slot.generation;
    const QString named = QString::fromStdString(slot.folder); // as the user gave it
    const QString folder = Clean(slot.folder);
    // Everything that looks at the disk runs on the worker: a folder on a
    // slow or hung mount never holds up the window.
    Lister().start([this, category, generation, named, folder] {
        Look look{ListFolder(named, kShownEntries), Identity(folder), {}};
        // The folder, while it is one, and the folder it would come back in.
        if (QFileInfo(folder).isDir())
            look.watch << folder;
        if (const QString above = ExistingAtOrAbove(QFileInfo(folder).path()); !above.isEmpty())
            look.watch << above;
        QMetaObject::invokeMethod(
            this, [this, category, generation, look] { Arrived(category, generation, look); }, Qt::QueuedConnection);
    });
}

void FolderCategories::Arrived(int category, int generation, const Look &look)
{
    Slot &slot = m_slots[static_cast<std::size_t>(category)];
    if (generation != slot.generation)
        return; // a later listing is on its way, or the binding went
    // A change around the folder that left it as it was shows nothing new.
    const bool same = slot.listing && *slot.listing == look.listing && slot.identity == look.identity;
    slot.listing = std::make_unique<FolderListing>(look.listing);
    slot.identity = look.identity;
    slot.watch = look.watch;
    // A folder that went or came back changes what must be watched.
    Watch();
    if (!same)
        emit listed(category);
}

void FolderCategories::Watch()
{
    // What the bound folders' last listings asked for. Nothing else: the
    // program wakes only for changes of what it shows.
    QSet<QString> wanted;
    for (const Slot &slot : m_slots)
        if (!slot.folder.empty())
            for (const QString &path : slot.watch)
                wanted.insert(path);
    if (wanted.isEmpty()) {
        delete m_watcher;
        m_watcher = nullptr;
        return;
    }
    if (!m_watcher) {
        m_watcher = new QFileSystemWatcher(this);
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &FolderCategories::Changed);
    }
    const QStringList watched = m_watcher->directories();
    QStringList gone;
    for (const QString &path : watched)
        if (!wanted.contains(path))
            gone << path;
    if (!gone.isEmpty())
        m_watcher->removePaths(gone);
    QStringList added;
    for (const QString &path : wanted)
        if (!watched.contains(path))
            added << path;
    if (!added.isEmpty())
        m_watcher->addPaths(added);
}

void FolderCategories::Changed(const QString &path)
{
    // A change inside a bound folder, or around one: the folder is listed
    // again, and only a listing that differs reaches the window.
    for (const Slot &slot : m_slots)
        if (!slot.folder.empty() && slot.watch.contains(path)) {
            m_settle.start();
            return;
        }
}
