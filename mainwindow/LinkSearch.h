#pragma once

// "Type to find" in the main window: which links the typed text finds, and in
// what order. Every field is folded once, when the links change, so that a
// keystroke only compares folded text.

#include <vector>

#include <QString>
#include <QStringView>

// How a link was found, best first. Within a field: its start, the start of
// one of its words, anywhere in it. Letters in order are tried on names only:
// on a long path nearly any few letters would be found.
enum class LinkMatch {
    NameStart,
    NameWord,
    NameContains,
    NameLetters,
    PathStart,
    PathWord,
    PathContains,
    CategoryStart,
    CategoryWord,
    CategoryContains,
};

// Where the link lives, so that the caller can find it again.
struct LinkPlace {
    int category = 0; // the category's slot
    int row = 0;      // the link's row in it
    bool operator==(const LinkPlace &) const = default;
};

struct LinkCandidate {
    QString name;
    QString path; // the file path or web address
    QString category;
    int launchCount = 0;
    LinkPlace place;
};

struct LinkHit {
    LinkPlace place;
    LinkMatch match = LinkMatch::NameStart;
    bool operator==(const LinkHit &) const = default;
};

// Text as the search compares it: compatibility forms spelled out ("ﬁ" is
// "fi"), accents dropped, case folded, so that "cafe" finds "Café".
QString FoldForSearch(QStringView text);

class LinkSearchIndex {
  public:
    void Add(const LinkCandidate &link);

    // The links the typed text finds, best first; among equal matches the more
    // often started, then the one with the shorter matched text, then by
    // place. Surrounding spaces are ignored; blank text finds nothing.
    std::vector<LinkHit> Find(QStringView typed) const;

  private:
    struct Field {
        QString folded;
        std::vector<int> wordStarts; // offsets into folded, ascending
    };
    struct Entry {
        Field name, path, category;
        int launchCount = 0;
        LinkPlace place;
    };
    std::vector<Entry> m_entries;
};
