#include "app/feeds/RssPage.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

#include "app/feeds/FeedReader.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/ui/base/Barrier.h"
#include "platform/ui/base/Messages.h"
#include "platform/ui/base/WrittenOrderDelegate.h"

namespace app {

namespace {

enum Column { LinkColumn = 0, SummaryColumn = 1, TitleColumn = 2 };

// The hourglass while a feed is fetched, back to normal however it ends.
class TWaitCursor {
public:
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// A feed's summary is often HTML from the network: the hint shows its text
// only, never its markup or anything it would load.
QString PlainSummary(const QString& Summary) {
    return QTextDocumentFragment::fromHtml(Summary).toPlainText().trimmed();
}

QToolButton* ToolButton(QStyle::StandardPixmap Icon, const QString& Hint, QWidget* Parent) {
    auto* b = new QToolButton(Parent);
    b->setIcon(Parent->style()->standardIcon(Icon));
    b->setText(Hint);
    b->setToolTip(Hint);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    return b;
}

}  // namespace

TRssPage::TRssPage(const TRssPageData& Data, QWidget* Parent) : QWidget(Parent), FData(Data) {
    setLayoutDirection(Qt::RightToLeft);
    RzDBLookupComboBox1 = new ui::TDBLookupComboBox(this);
    RzDBLookupComboBox1->SetKeyField("RssID");
    RzDBLookupComboBox1->SetListField("RTitle");
    RzDBLookupComboBox1->SetListSource(FData.RssDS);
    RzDBLookupComboBox1->setMinimumWidth(200);
    RzToolbarButton1 = ToolButton(QStyle::SP_BrowserReload, feed::ReadHint, this);
    RzToolbarButton2 = ToolButton(QStyle::SP_FileDialogNewFolder, feed::InsertHint, this);
    RzToolbarButton3 = ToolButton(QStyle::SP_FileDialogDetailedView, feed::EditHint, this);
    RzToolbarButton4 = ToolButton(QStyle::SP_TrashIcon, feed::DeleteHint, this);

    lv = new QTreeWidget(this);
    // named as the controls they stand for (what end-to-end runs read)
    RzDBLookupComboBox1->setObjectName(QStringLiteral("RzDBLookupComboBox1"));
    RzToolbarButton1->setObjectName(QStringLiteral("RzToolbarButton1"));
    RzToolbarButton2->setObjectName(QStringLiteral("RzToolbarButton2"));
    RzToolbarButton3->setObjectName(QStringLiteral("RzToolbarButton3"));
    RzToolbarButton4->setObjectName(QStringLiteral("RzToolbarButton4"));
    lv->setObjectName(QStringLiteral("lv"));
    // Titles of feeds in other languages read as written.
    lv->setItemDelegate(new ui::TWrittenOrderDelegate(lv));
    lv->setRootIsDecorated(false);
    lv->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lv->setSelectionBehavior(QAbstractItemView::SelectRows);
    lv->setSelectionMode(QAbstractItemView::SingleSelection);
    lv->setHeaderLabels({feed::LinkColumn, feed::SummaryColumn, feed::TitleColumn});
    lv->setColumnHidden(LinkColumn, true);
    lv->setColumnHidden(SummaryColumn, true);
    // the titles fill the list's width, never less than 150 pixels
    lv->header()->setMinimumSectionSize(150);
    lv->header()->setSectionResizeMode(TitleColumn, QHeaderView::Stretch);

    // The site and its buttons on two lines, so that the page fits the main
    // window's page area with the buttons' texts beside their icons.
    auto* site = new QHBoxLayout;
    site->addWidget(new QLabel(feed::SiteTitle, this));
    site->addWidget(RzDBLookupComboBox1, 1);
    auto* bar = new QHBoxLayout;
    for (QToolButton* b : {RzToolbarButton1, RzToolbarButton2, RzToolbarButton3, RzToolbarButton4}) bar->addWidget(b);
    bar->addStretch();
    auto* box = new QVBoxLayout(this);
    box->addLayout(site);
    box->addLayout(bar);
    box->addWidget(lv, 1);

    auto guarded = [this](void (TRssPage::*Handler)()) {
        return [this, Handler] { ui::Guarded([this, Handler] { (this->*Handler)(); }); };
    };
    // connected after the box's own handler, which makes the chosen site current
    connect(RzDBLookupComboBox1, &QComboBox::activated, this, guarded(&TRssPage::RzDBLookupComboBox1CloseUp));
    connect(RzToolbarButton1, &QToolButton::clicked, this, guarded(&TRssPage::RzToolbarButton1Click));
    connect(RzToolbarButton2, &QToolButton::clicked, this, guarded(&TRssPage::RzToolbarButton2Click));
    connect(RzToolbarButton3, &QToolButton::clicked, this, guarded(&TRssPage::RzToolbarButton3Click));
    connect(RzToolbarButton4, &QToolButton::clicked, this, guarded(&TRssPage::RzToolbarButton4Click));
    connect(lv, &QTreeWidget::itemClicked, this, guarded(&TRssPage::lvClick));
    connect(lv, &QTreeWidget::itemDoubleClicked, this, guarded(&TRssPage::lvDblClick));
}

void TRssPage::RzToolbarButton1Click() {
    db::TDataSet& t = *FData.Rss;
    QString address;
    if (t.Active() && !t.IsEmpty()) {
        const db::TField& link = t.FieldByName("RLink");
        if (!link.IsNull()) address = QString::fromStdU16String(link.AsWideString());
    }
    const TWaitCursor wait;
    // A failed fetch raises here and the list keeps the last feed's items.
    const QByteArray data = FetchFeed(address, Limits);
    lv->clear();
    lv->setToolTip(QString());
    for (const TFeedItem& item : ParseFeed(data, Limits.MaxBodyBytes)) {
        auto* row = new QTreeWidgetItem(lv);
        row->setText(LinkColumn, item.Link);
        row->setText(SummaryColumn, item.Description);
        row->setText(TitleColumn, item.Title);
    }
}

void TRssPage::lvClick() {
    const QTreeWidgetItem* row = lv->currentItem();
    if (row == nullptr) return;
    const QString hint = PlainSummary(row->text(SummaryColumn)) + QLatin1Char('\n') + row->text(TitleColumn);
    lv->setToolTip(Qt::convertFromPlainText(hint));
}

void TRssPage::lvDblClick() {
    const QTreeWidgetItem* row = lv->currentItem();
    if (row != nullptr) OpenFeedLink(row->text(LinkColumn));
}

void TRssPage::RunEditor() {
    TfRssIns editor(FData, this);
    ShowEditor(editor);
    db::TDataSet& t = *FData.Rss;
    if (t.State() == db::dsInsert || t.State() == db::dsEdit) t.Cancel();
}

void TRssPage::RzToolbarButton2Click() {
    FData.Rss->Insert();
    RunEditor();
}

void TRssPage::RzToolbarButton3Click() {
    db::TDataSet& t = *FData.Rss;
    if (t.IsEmpty()) return;
    t.Edit();
    RunEditor();
}

void TRssPage::RzToolbarButton4Click() {
    db::TDataSet& t = *FData.Rss;
    if (t.IsEmpty()) return;
    if (ui::Messages().YesNo(feed::AskDelete, {}, ui::TMsgKind::Warning)) t.Delete();
}

}  // namespace app
