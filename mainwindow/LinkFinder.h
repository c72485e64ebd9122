#pragma once

// The main window from the keyboard. While the window has the keyboard:
//
// - typing starts a search: a small field over the category area's top edge
//   takes the text, and the area shows the links found, in their panels,
//   opened, the best one marked. Up and Down move the mark across panels,
//   Enter starts the marked link as a click does, Escape ends the search and
//   every panel is as it was, open or shut;
// - with no search running, Tab goes from category to category (and on to
//   the window's buttons), Space or Enter opens or shuts the category, and
//   Up and Down move across its links; Enter starts the one marked.
//
// How often each link was started ranks the finds; the counts are kept in a
// small file beside the configuration (LaunchCounts).

#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "LaunchCounts.h"
#include "LinkSearch.h"

class QKeyEvent;
class QLabel;
class QLineEdit;
class QWidget;
class TKVPanel;
class TKVParentPanel;

class LinkFinder : public QObject {
    Q_OBJECT
  public:
    // The launch counts file, in the configuration's folder.
    static constexpr const char *kCountsFile = "KVUI_Launches.txt";

    // Takes the keys of window, whose category area is area. The field lies
    // above the area, on the title strip, up to stripEnd.
    LinkFinder(QWidget *window, TKVParentPanel *area, QWidget *stripEnd);
    ~LinkFinder() override;

    bool Searching() const;
    QString Text() const;
    // The links the current text finds.
    int FoundCount() const { return static_cast<int>(m_hits.size()); }
    QLineEdit *Field() const { return m_field; }

    // Starts a search with text typed so far (the first key).
    void Start(const QString &text);
    // Ends the search; every panel shows as it did before.
    void Clear();
    // After the window was laid out; when links may have changed (a save),
    // a running search runs again on the new ones.
    void AfterLayout(bool linksMayHaveChanged);
    // The widgets Tab reaches after the categories, in order.
    void SetTabsAfterCategories(std::vector<QWidget *> widgets);
    // A link was started: its count goes up and is kept.
    void CountLaunch(int type, const QString &target);
    int LaunchCount(int type, const QString &target);
    // Where the field lies, after the window was laid out.
    void PlaceField();
    // Tab goes through the categories, then the widgets set above.
    void OrderTabs();

  protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

  private:
    bool WindowKey(QObject *receiver, QKeyEvent *key);
    bool SearchKey(QObject *receiver, QKeyEvent *key);
    bool PanelKey(TKVPanel *panel, QKeyEvent *key);
    void Run();
    // Moves the mark to the next (step 1) or previous (-1) shown row across
    // the panels; within one panel when only is given.
    void MoveMark(int step, TKVPanel *only = nullptr);
    TKVPanel *MarkedPanel() const;
    void StartMarked();
    void ShowMarked(TKVPanel *panel);
    void Arrange();
    void Announce();
    void LoadCounts();
    void SaveCounts();
    std::string CountsPath() const;

    QWidget *m_window;
    TKVParentPanel *m_area;
    QWidget *m_stripEnd;
    QLineEdit *m_field = nullptr;
    QLabel *m_count = nullptr;
    QPointer<QWidget> m_focusBefore;
    std::vector<QPointer<QWidget>> m_tabsAfter;
    std::unique_ptr<LinkSearchIndex> m_index;
    std::vector<LinkHit> m_hits;
    LaunchCounts m_counts;
    bool m_countsLoaded = false;
    // The counts reach the disk a moment after the last start, not during
    // it: a start never waits for a file to be flushed.
    QTimer m_countsSave;
};
