// A read-only view of a rich-text document that reports clicks on its
// hyperlink items.
//
// The program fills Document() and then calls Format(), which shows it
// (until then the view keeps showing what it showed). A click on an item
// whose text style is a hyperlink calls OnJump with the item's number and
// tag; the handler runs behind the program's exception barrier.
#pragma once

#include <QTextBrowser>

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/richtext/RVDocument.h"

namespace ui {

class TRichView : public QTextBrowser {
public:
    explicit TRichView(QWidget* Parent = nullptr,
                       std::shared_ptr<TRVStyle> Style = std::make_shared<TRVStyle>());
    ~TRichView() override;

    TRVDocument& Document() { return FDocument; }
    const TRVDocument& Document() const { return FDocument; }

    // Shorthands of the document's own operations.
    void Clear() { FDocument.Clear(); }
    void AddNL(const QString& Text, int StyleNo, int ParaNo, int Tag = 0) {
        FDocument.AddNL(Text, StyleNo, ParaNo, Tag);
    }
    void AddTextNL(const QString& Text, int StyleNo, int FirstParaNo, int OtherParaNo) {
        FDocument.AddTextNL(Text, StyleNo, FirstParaNo, OtherParaNo);
    }
    void AddBreak() { FDocument.AddBreak(); }

    // Shows the document's items.
    void Format();
    void ScrollToTop();

    // Appends the paragraphs of an RTF file; raises ERtfError.
    void LoadRTF(const QString& FileName);
    void SaveRTF(const QString& FileName) const;

    void SetBackgroundColor(const QColor& Color);
    // A picture tiled behind the text.
    void SetBackgroundPicture(const QImage& Picture);

    std::function<void(int ItemNo, int Tag)> OnJump;

    // What a click on the link of ItemNo does (also for keyboard activation).
    void Jump(int ItemNo);

private:
    TRVDocument FDocument;
    std::vector<int> FShownTags;  // the item tags of what Format showed
};

}  // namespace ui
