// A rich-text document as the program's pages build it: a list of items
// (text runs, pictures, horizontal rules), each run with a text style and an
// integer tag, grouped into paragraphs with paragraph styles.
//
// A paragraph number of 0 or more starts a new paragraph of that style; -1
// continues the current one (at the start of the document, or after a rule,
// -1 starts a paragraph of style 0). A rule stands alone on its line. Style
// numbers that the sheet does not hold are shown with style 0, never read
// out of bounds.
#pragma once

#include <QImage>
#include <QString>

#include <memory>
#include <vector>

#include "platform/ui/richtext/RVStyle.h"

namespace ui {

enum class TRVItemKind { Text, Picture, Break };

struct TRVItem {
    TRVItemKind Kind = TRVItemKind::Text;
    bool NewParagraph = false;  // the first item of its paragraph
    int ParaNo = 0;             // the paragraph's style
    int StyleNo = 0;            // text style of a text item
    int Tag = 0;                // what a click on a hyperlink reports
    QString Text;               // a text item's text; a picture's name
    QImage Picture;
};

class TRVDocument {
public:
    struct TParagraph {
        int ParaNo;
        int FirstItem;
        int ItemCount;
    };

    explicit TRVDocument(std::shared_ptr<TRVStyle> Style = std::make_shared<TRVStyle>());

    TRVStyle& Style() { return *FStyle; }
    const TRVStyle& Style() const { return *FStyle; }
    const std::shared_ptr<TRVStyle>& SharedStyle() const { return FStyle; }

    void Clear() { FItems.clear(); }
    void AddNL(const QString& Text, int StyleNo, int ParaNo, int Tag = 0);
    // Each line of Text (CR LF, LF or CR ends a line) becomes a paragraph:
    // the first of style FirstParaNo, the others of style OtherParaNo.
    void AddTextNL(const QString& Text, int StyleNo, int FirstParaNo, int OtherParaNo, int Tag = 0);
    // A picture on the middle of its line.
    void AddPictureEx(const QString& Name, const QImage& Picture, int ParaNo);
    // Adds the PNG file at Path when it exists and decodes; false otherwise
    // (the document is then unchanged).
    bool AddPictureFile(const QString& Name, const QString& Path, int ParaNo);
    // A horizontal rule.
    void AddBreak();

    int ItemCount() const { return static_cast<int>(FItems.size()); }
    const TRVItem& Item(int ItemNo) const { return FItems.at(static_cast<size_t>(ItemNo)); }
    int GetItemTag(int ItemNo) const { return Item(ItemNo).Tag; }
    // The item's text style, or style 0 when its number is out of range.
    const TTextStyle& TextStyleOf(const TRVItem& Item) const;
    const TParaStyle& ParaStyleOf(int ParaNo) const;

    std::vector<TParagraph> Paragraphs() const;
    // The text of every paragraph, one per line ("\n"), rules and pictures
    // left out.
    QString PlainText() const;

private:
    void Append(TRVItem Item, int ParaNo);

    std::shared_ptr<TRVStyle> FStyle;
    std::vector<TRVItem> FItems;
};

}  // namespace ui
