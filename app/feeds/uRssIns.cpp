/*
 * Builds the feed-site editor: two edits bound to the page's data source for the title and link
 * fields, plus a save and a cancel button. Save posts the bound row and closes the form. Cancel
 * only closes it, and FormClose then cancels any change still open on the row.
 */
#include "app/feeds/uRssIns.h"

#include <QFormLayout>
#include <QHBoxLayout>

#include "app/feeds/FeedTexts.h"
#include "app/picker/CentreOnScreen.h"
#include "platform/db/DataSet.h"
#include "platform/ui/base/Barrier.h"

namespace app {

namespace {

// Each edit's object name is its field name, so tests find RTitle and RLink by the fields they
// show.
ui::TDBEdit* Bound(db::TDataSource* Source, const char* Field, QWidget* Parent) {
    auto* e = new ui::TDBEdit(Parent);
    e->SetDataSource(Source);
    e->SetDataField(Field);
    e->setObjectName(QString::fromLatin1(Field));
    return e;
}

// True only in insert or edit state; every other state counts as not editing.
bool Editing(const db::TDataSet& T) { return T.State() == db::dsInsert || T.State() == db::dsEdit; }

}  // namespace

TfRssIns::TfRssIns(const TRssPageData& Data, QWidget* Parent) : ui::TForm(Parent), FData(Data) {
    setObjectName(QStringLiteral("fRssIns"));
    setWindowFlag(Qt::Dialog);
    setLayoutDirection(Qt::RightToLeft);
    // The title follows the state the page left the row in: insert gives the insert hint, any
    // other state the edit hint.
    setWindowTitle(FData.Rss->State() == db::dsInsert ? feed::InsertHint : feed::EditHint);
    RTitle = Bound(FData.RssDS, "RTitle", this);
    RLink = Bound(FData.RssDS, "RLink", this);
    // Web addresses read left to right even inside the right-to-left form.
    RLink->setLayoutDirection(Qt::LeftToRight);
    RLink->setMinimumWidth(320);
    AdvGlowButton2 = new QPushButton(feed::Save, this);
    AdvGlowButton1 = new QPushButton(feed::Cancel, this);
    AdvGlowButton2->setObjectName(QStringLiteral("AdvGlowButton2"));
    AdvGlowButton1->setObjectName(QStringLiteral("AdvGlowButton1"));
    auto* form = new QFormLayout(this);
    form->addRow(feed::SiteTitle, RTitle);
    form->addRow(feed::FeedLink, RLink);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(AdvGlowButton2);
    buttons->addWidget(AdvGlowButton1);
    form->addRow(buttons);
    connect(AdvGlowButton2, &QPushButton::clicked, this, [this] { ui::Guarded([this] { AdvGlowButton2Click(); }); });
    connect(AdvGlowButton1, &QPushButton::clicked, this, [this] { close(); });
}

void TfRssIns::AdvGlowButton2Click() {
    db::TDataSet& t = *FData.Rss;
    // A row that is not being edited is put into edit state first, so Post has an edit to write.
    // If Post raises, close is not reached and the form stays open.
    if (!Editing(t)) t.Edit();
    t.Post();
    close();
}

void TfRssIns::FormShow() { CentreOnScreen(*this); }

void TfRssIns::FormClose(ui::TCloseAction& Action) {
    (void)Action;
    // Any close that leaves the row in insert or edit state, the cancel button's included, drops
    // the unsaved change.
    if (Editing(*FData.Rss)) FData.Rss->Cancel();
}

}  // namespace app
