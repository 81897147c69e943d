// The feed-site editor TfRssIns (uRssIns): the site's title and its feed
// address on the bound row of tbRss. The page puts the row in insert or
// edit state before it shows the editor; saving posts and closes, any
// other close cancels the change.
#pragma once

#include <QPushButton>

#include "platform/ui/base/Forms.h"
#include "platform/ui/dbaware/DBEdit.h"

namespace db {
class TDataSet;
class TDataSource;
}  // namespace db

namespace app {

struct TRssPageData {
    db::TDataSet* Rss = nullptr;
    db::TDataSource* RssDS = nullptr;
};

class TfRssIns : public ui::TForm {
public:
    explicit TfRssIns(const TRssPageData& Data, QWidget* Parent = nullptr);

    ui::TDBEdit *RTitle, *RLink;
    QPushButton *AdvGlowButton2, *AdvGlowButton1;  // save, cancel

    void AdvGlowButton2Click();

protected:
    void FormShow() override;
    void FormActivate() override { RTitle->setFocus(); }
    void FormClose(ui::TCloseAction& Action) override;

private:
    TRssPageData FData;
};

}  // namespace app
