// The main window's news page: the user's feed sites in a lookup box, the
// buttons to read the chosen feed and to add, change and delete sites, and
// the list of the feed's items, of which only the titles show. A click
// shows an item's summary as the list's hint; a double click opens its
// link in the browser (web addresses only).
//
// A feed is read in memory (FeedReader.h): nothing is written beside the
// program. A failed fetch leaves the list as it was; once a feed arrived
// the list is cleared and filled with its items, in document order.
#pragma once

#include <functional>

#include <QTreeWidget>
#include <QToolButton>
#include <QWidget>

#include "app/feeds/uRssIns.h"
#include "platform/ui/dbaware/DBLookupComboBox.h"
#include "platform/ui/net/NetSettings.h"

namespace app {

class TRssPage : public QWidget {
public:
    explicit TRssPage(const TRssPageData& Data, QWidget* Parent = nullptr);

    ui::TDBLookupComboBox* RzDBLookupComboBox1;
    QToolButton *RzToolbarButton1, *RzToolbarButton2, *RzToolbarButton3, *RzToolbarButton4;
    // Columns: link and summary (hidden), title.
    QTreeWidget* lv;

    void RzToolbarButton1Click();  // read the current site's feed
    void RzToolbarButton2Click();  // insert
    void RzToolbarButton3Click();  // edit
    void RzToolbarButton4Click();  // delete
    void RzDBLookupComboBox1CloseUp() { RzToolbarButton1Click(); }
    void lvClick();
    void lvDblClick();

    // The bounds of one feed's download.
    ui::THttpLimits Limits;
    // Shows the editor (modally); tests fill and save it instead.
    std::function<void(TfRssIns& Editor)> ShowEditor = [](TfRssIns& E) { E.ShowModal(); };

private:
    void RunEditor();
    TRssPageData FData;
};

}  // namespace app
