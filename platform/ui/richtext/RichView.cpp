#include "platform/ui/richtext/RichView.h"

#include <QPalette>
#include <QPixmap>
#include <QScrollBar>
#include <QTextDocument>

#include "platform/ui/base/Application.h"
#include "platform/ui/richtext/RVTextLayout.h"
#include "platform/ui/richtext/Rtf.h"

namespace ui {

TRichView::TRichView(QWidget* Parent, std::shared_ptr<TRVStyle> Style)
    : QTextBrowser(Parent), FDocument(std::move(Style)) {
    setReadOnly(true);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
        if (const auto item = ItemOfLink(link)) Jump(*item);
    });
}

TRichView::~TRichView() = default;

void TRichView::Format() {
    std::unique_ptr<QTextDocument> text = BuildTextDocument(FDocument);
    // The widget owns what it shows; Qt deletes the previous text, a child
    // of the widget as well.
    text->setParent(this);
    setDocument(text.release());
    FShownTags.clear();
    for (int i = 0; i < FDocument.ItemCount(); ++i) FShownTags.push_back(FDocument.GetItemTag(i));
}

void TRichView::ScrollToTop() {
    verticalScrollBar()->setValue(verticalScrollBar()->minimum());
}

void TRichView::LoadRTF(const QString& FileName) { LoadRTFFromFile(FDocument, FileName); }

void TRichView::SaveRTF(const QString& FileName) const { SaveRTFToFile(FDocument, FileName); }

void TRichView::SetBackgroundColor(const QColor& Color) {
    QPalette p = palette();
    p.setColor(QPalette::Base, Color);
    setPalette(p);
}

void TRichView::SetBackgroundPicture(const QImage& Picture) {
    QPalette p = palette();
    p.setBrush(QPalette::Base, QBrush(QPixmap::fromImage(Picture)));
    setPalette(p);
}

void TRichView::Jump(int ItemNo) {
    // The links on show are those of the last Format, whatever was added
    // to or cleared from the document since.
    if (ItemNo < 0 || static_cast<size_t>(ItemNo) >= FShownTags.size() || !OnJump) return;
    const int tag = FShownTags[static_cast<size_t>(ItemNo)];
    Guarded([&] { OnJump(ItemNo, tag); });
}

}  // namespace ui
