/*
 * Tests the link search end to end. PlaceSearchLinks gives each test link a category slot and a
 * row, as the window lays them out. FindSearchLinks adds those candidates to a LinkSearchIndex,
 * runs Find, and maps each hit back to a link name through its place. The table test checks the
 * names and match kinds in ranked order. Another test checks that reversing the order of adding
 * leaves the result unchanged. The last test checks FoldForSearch on accented, cased,
 * compatibility and non-basic-plane text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "LinkSearch.h"

// Lets gtest print LinkMatch values by name in failure messages. The names are indexed by the
// enum's integer value, so their order must follow the declaration order of LinkMatch.
void PrintTo(LinkMatch match, std::ostream *os)
{
    static const char *const names[] = {"NameStart",    "NameWord",        "NameContains", "NameLetters",
                                        "PathStart",    "PathWord",        "PathContains", "CategoryStart",
                                        "CategoryWord", "CategoryContains"};
    *os << names[int(match)];
}

namespace {

// The defaults (empty path, category "Apps", zero launches) let a case give only a name; launch
// counts only break ties between hits of equal kind.
struct SearchLink {
    const char *name;
    const char *path = "";
    const char *category = "Apps";
    int launches = 0;
};

using SearchFound = std::vector<std::pair<std::string, LinkMatch>>;

// Places the links as the main window would: categories in the order they
// first appear, rows counted within each.
std::vector<LinkCandidate> PlaceSearchLinks(const std::vector<SearchLink> &links)
{
    // Maps each category to the place the next link in it will take. The slot is the category's
    // order of first appearance.
    std::map<QString, LinkPlace> next;
    std::vector<LinkCandidate> placed;
    for (const SearchLink &link : links) {
        const QString category = QString::fromUtf8(link.category);
        // try_emplace inserts only for an unseen category, and next.size() is read before
        // insertion. For example, Work, Home, Work get slots 0, 1, 0 and rows 0, 0, 1.
        auto [slot, isNew] = next.try_emplace(category, LinkPlace{int(next.size()), 0});
        placed.push_back({QString::fromUtf8(link.name), QString::fromUtf8(link.path), category, link.launches,
                          slot->second});
        // Incrementing after the copy is pushed gives the following link in the same category the
        // next row.
        ++slot->second.row;
    }
    return placed;
}

// The names and match kinds of what typed finds among links added in the
// given order.
SearchFound FindSearchLinks(const std::vector<LinkCandidate> &added, const char *typed)
{
    LinkSearchIndex index;
    for (const LinkCandidate &link : added)
        index.Add(link);
    SearchFound found;
    for (const LinkHit &hit : index.Find(QString::fromUtf8(typed))) {
        // A hit carries only a place, so the name is recovered from the candidate with an equal
        // place, or "?" if none has it.
        const auto link = std::find_if(added.begin(), added.end(),
                                       [&](const LinkCandidate &c) { return c.place == hit.place; });
        found.emplace_back(link == added.end() ? "?" : link->name.toStdString(), hit.match);
    }
    return found;
}

} // namespace

// Each case lays its links out afresh, so slots and rows come only from that case's order. The
// expected lists encode the ranking: match kind first, then launches, then shorter name, then slot
// and row.
TEST(LinkSearch, FindsAndRanksLinks)
{
    using enum LinkMatch;
    // expected holds name and match-kind pairs in the exact order Find must return them. An empty
    // list means no hit at all.
    struct Case {
        const char *what;
        std::vector<SearchLink> links;
        const char *typed;
        SearchFound expected;
    } cases[] = {
        {"start, then word start, then inside, then letters in order",
         {{"Firefox"}, {"Flash Box"}, {"Terminal"}, {"Silver Fox"}, {"Foxit Reader"}},
         "fox",
         {{"Foxit Reader", NameStart},
          {"Silver Fox", NameWord},
          {"Firefox", NameContains},
          {"Flash Box", NameLetters}}},
        {"a later occurrence may start a word", {{"Boxfox Fox"}}, "fox", {{"Boxfox Fox", NameWord}}},
        {"lower case turning upper starts a word",
         {{"Boxoffice"}, {"OpenOffice"}},
         "office",
         {{"OpenOffice", NameWord}, {"Boxoffice", NameContains}}},
        {"accents and case are ignored",
         {{"Café"}, {"L'École"}, {"Crème Brûlée"}},
         "ECOLE",
         {{"L'École", NameWord}}},
        {"accents ignored in typed text too",
         {{"CAFE"}, {"Crème Brûlée"}},
         "brûlée",
         {{"Crème Brûlée", NameWord}}},
        {"accented name, plain typed text", {{"Café"}, {"Crème"}}, "cafe", {{"Café", NameStart}}},
        {"compatibility forms are spelled out",
         {{"Proﬁle Editor"}},
         "file",
         {{"Proﬁle Editor", NameContains}}},
        {"a path match ranks below any name match",
         {{"Emulator", "terminal", "Apps", 100},
          {"Bash", "/usr/bin/gnome-terminal"},
          {"Edit", "/opt/xterminal/edit"},
          {"Old xterm", "/usr/bin/xterm"}},
         "term",
         {{"Old xterm", NameContains}, {"Emulator", PathStart}, {"Bash", PathWord}, {"Edit", PathContains}}},
        {"a category match ranks below any path match",
         {{"Spiders", "/home/u/spiders", "Cobwebs"},
          {"Notes", "/home/u/notes.txt", "My web pages"},
          {"Mail", "https://mail.example.org", "Web", 99},
          {"Browser", "/usr/bin/web-browser", "Tools"},
          {"Webcam", "/usr/bin/cheese", "Tools"}},
         "web",
         {{"Webcam", NameStart},
          {"Browser", PathWord},
          {"Mail", CategoryStart},
          {"Notes", CategoryWord},
          {"Spiders", CategoryContains}}},
        {"launch counts order equal kinds only",
         {{"Gedit", "", "Apps", 50}, {"Editor", "", "Apps", 1}, {"Edge", "", "Apps", 9}},
         "ed",
         {{"Edge", NameStart}, {"Editor", NameStart}, {"Gedit", NameContains}}},
        {"then the shorter name, then category slot and row",
         {{"Notes Two", "", "Work"}, {"Notes Six", "", "Home"}, {"Notes One", "", "Work"}, {"Notes"}},
         "notes",
         {{"Notes", NameStart},
          {"Notes Two", NameStart},
          {"Notes One", NameStart},
          {"Notes Six", NameStart}}},
        {"letters in order are tried on names only",
         {{"Shell", "/usr/bin/xterm", "Ubuntu Box"}, {"Ultimate Box", "/opt/ub"}},
         "ubx",
         {{"Ultimate Box", NameLetters}}},
        {"surrounding spaces are ignored", {{"Firefox"}}, "  fire\t", {{"Firefox", NameStart}}},
        {"empty text finds nothing", {{"Firefox"}, {" Spaced"}}, "", {}},
        {"blank text finds nothing", {{"Firefox"}, {" Spaced"}}, "   ", {}},
        {"no match", {{"Firefox", "/usr/bin/firefox", "Web"}}, "zzz", {}},
    };
    // On failure the message names the case and shows the typed text, including surrounding
    // blanks.
    for (const Case &tc : cases)
        EXPECT_EQ(FindSearchLinks(PlaceSearchLinks(tc.links), tc.typed), tc.expected)
            << tc.what << ", typed \"" << tc.typed << "\"";
}

TEST(LinkSearch, OrderDoesNotDependOnTheOrderLinksWereAdded)
{
    std::vector<LinkCandidate> links =
        PlaceSearchLinks({{"Notes B", "", "Work"}, {"Notes C", "", "Home"}, {"Notes A", "", "Work"}});
    const SearchFound inOrder = FindSearchLinks(links, "notes");
    // Reversing keeps each candidate's slot and row, so equal results show the ranking depends on
    // places and data, not on the order of Add calls.
    std::reverse(links.begin(), links.end());
    EXPECT_EQ(FindSearchLinks(links, "notes"), inOrder);
}

// Each case folds its text and compares it as UTF-8, including letters needing surrogate pairs in
// QString and the empty string.
TEST(LinkSearchFold, DropsAccentsCaseAndCompatibilityForms)
{
    struct Case {
        const char *text, *folded;
    } cases[] = {
        {"Café", "cafe"}, {"ÉCOLE", "ecole"}, {"ЁЛКА", "елка"}, {"Ｆｕｌｌ ﬁle", "full file"},
        {"𝐀𝐁c", "abc"}, // letters outside the basic plane
        {"", ""},
    };
    for (const Case &tc : cases)
        EXPECT_EQ(FoldForSearch(QString::fromUtf8(tc.text)).toStdString(), tc.folded) << tc.text;
}
