/*
 * Keeps a document as a flat vector of items, each marked when it starts a paragraph and carrying
 * its paragraph style. Append makes that choice for every add method, and Paragraphs rebuilds the
 * groups from the marks. The style sheet is shared through a shared_ptr, and lookups outside its
 * range fall back to its first entry.
 */
#include "platform/ui/richtext/RVDocument.h"

#include <QStringList>

#include "platform/ui/base/Png.h"

namespace ui {

TRVDocument::TRVDocument(std::shared_ptr<TRVStyle> Style) : FStyle(std::move(Style)) {
    // A null sheet is replaced by a default one, so FStyle is never null.
    if (!FStyle) FStyle = std::make_shared<TRVStyle>();
}

void TRVDocument::Append(TRVItem Item, int ParaNo) {
    const bool afterRule = !FItems.empty() && FItems.back().Kind == TRVItemKind::Break;
    // Any negative ParaNo continues the paragraph, except on the first item or after a rule. For
    // example, AddBreak then AddNL(t, 0, -1) starts a new paragraph of style 0.
    if (ParaNo >= 0 || FItems.empty() || afterRule) {
        Item.NewParagraph = true;
        Item.ParaNo = ParaNo >= 0 ? ParaNo : 0;
    } else {
        Item.NewParagraph = false;
        Item.ParaNo = FItems.back().ParaNo;
    }
    FItems.push_back(std::move(Item));
}

void TRVDocument::AddNL(const QString& Text, int StyleNo, int ParaNo, int Tag) {
    TRVItem item;
    item.StyleNo = StyleNo;
    item.Tag = Tag;
    item.Text = Text;
    Append(std::move(item), ParaNo);
}

void TRVDocument::AddTextNL(const QString& Text, int StyleNo, int FirstParaNo, int OtherParaNo,
                            int Tag) {
    QString text = Text;
    // CR LF is folded first so it ends one line and not two; a trailing newline leaves an empty
    // last paragraph ("a\n" gives "a" and "").
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i)
        AddNL(lines[i], StyleNo, i == 0 ? FirstParaNo : OtherParaNo, Tag);
}

void TRVDocument::AddPictureEx(const QString& Name, const QImage& Picture, int ParaNo) {
    TRVItem item;
    item.Kind = TRVItemKind::Picture;
    item.Text = Name;
    item.Picture = Picture;
    Append(std::move(item), ParaNo);
}

bool TRVDocument::AddPictureFile(const QString& Name, const QString& Path, int ParaNo) {
    const QImage picture = ReadPngFile(Path);
    if (picture.isNull()) return false;
    AddPictureEx(Name, picture, ParaNo);
    return true;
}

void TRVDocument::AddBreak() {
    TRVItem item;
    item.Kind = TRVItemKind::Break;
    // A rule always starts a paragraph, and Append starts another for whatever follows it.
    Append(std::move(item), 0);
}

const TTextStyle& TRVDocument::TextStyleOf(const TRVItem& Item) const {
    const auto& styles = FStyle->TextStyles;
    if (Item.StyleNo >= 0 && static_cast<size_t>(Item.StyleNo) < styles.size())
        return styles[static_cast<size_t>(Item.StyleNo)];
    return styles.front();
}

const TParaStyle& TRVDocument::ParaStyleOf(int ParaNo) const {
    const auto& styles = FStyle->ParaStyles;
    if (ParaNo >= 0 && static_cast<size_t>(ParaNo) < styles.size())
        return styles[static_cast<size_t>(ParaNo)];
    return styles.front();
}

std::vector<TRVDocument::TParagraph> TRVDocument::Paragraphs() const {
    std::vector<TParagraph> out;
    for (int i = 0; i < ItemCount(); ++i) {
        // The first item always starts a paragraph, because Append marks it so; this keeps
        // out.back() valid.
        if (FItems[static_cast<size_t>(i)].NewParagraph)
            out.push_back({FItems[static_cast<size_t>(i)].ParaNo, i, 0});
        ++out.back().ItemCount;
    }
    return out;
}

QString TRVDocument::PlainText() const {
    QStringList lines;
    for (const TParagraph& p : Paragraphs()) {
        // Rule paragraphs are left out. A paragraph holding only pictures still gives an empty
        // line.
        if (Item(p.FirstItem).Kind == TRVItemKind::Break) continue;
        QString line;
        for (int i = p.FirstItem; i < p.FirstItem + p.ItemCount; ++i)
            if (Item(i).Kind == TRVItemKind::Text) line += Item(i).Text;
        lines << line;
    }
    return lines.join(u'\n');
}

}  // namespace ui
