// The RTF writer (see Rtf.h).
#include <QBuffer>
#include <QFile>
#include <QSaveFile>

#include <map>
#include <string>
#include <vector>

#include "platform/rtl/CodePage.h"
#include "platform/ui/richtext/Rtf.h"

namespace ui {

namespace {

// Twips per pixel at 96 pixels to the inch.
constexpr int kTwipsPerPixel = 15;

// Builds one RTF document in memory from a TRVDocument. Font and colour tables are gathered first,
// because RTF puts them in the header before any text; each paragraph is then appended to FOut.
// SaveRTF makes one writer per call and calls Write once.
class TRtfWriter {
public:
    explicit TRtfWriter(const TRVDocument& Document) : FDoc(Document) {}

    // CollectTables must run before the header is written, so that every font and colour a run
    // later asks for already has its slot. \deff0 names font 0, which is the first text style's
    // font. \ansicpg1256, with \fcharset178 on every font, declares code page 1256, the code page
    // whose bytes AppendText writes as fallbacks.
    QByteArray Write() {
        CollectTables();
        FOut += "{\\rtf1\\ansi\\ansicpg1256\\deff0\\uc1\n{\\fonttbl";
        // A font's position in FFonts is its \fN number. Names go through AppendText, so braces
        // and backslashes in them are escaped.
        for (size_t i = 0; i < FFonts.size(); ++i) {
            FOut += "{\\f" + QByteArray::number(static_cast<qulonglong>(i)) +
                    "\\fnil\\fcharset178 ";
            AppendText(FFonts[i]);
            FOut += ";}";
        }
        // The lone ';' after \colortbl is the empty entry 0, which is why ColorIndex counts from
        // 1.
        FOut += "}\n{\\colortbl;";
        for (const QColor& c : FColors)
            FOut += "\\red" + QByteArray::number(c.red()) + "\\green" +
                    QByteArray::number(c.green()) + "\\blue" + QByteArray::number(c.blue()) + ';';
        FOut += "}\n";
        for (const TRVDocument::TParagraph& p : FDoc.Paragraphs()) WriteParagraph(p);
        FOut += "}\n";
        return FOut;
    }

private:
    // Looks up the name case-insensitively and appends it when it is new, so 'Arial' and 'arial'
    // share one entry. The index is the name's position in FFonts. During writing, the same names
    // are only found, never added.
    int FontIndex(const QString& Name) {
        for (size_t i = 0; i < FFonts.size(); ++i)
            if (FFonts[i].compare(Name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
        FFonts.push_back(Name);
        return static_cast<int>(FFonts.size() - 1);
    }
    // Colour table index; 0 is the reader's automatic colour.
    int ColorIndex(const QColor& Color) {
        // Colours are compared by rgb(), so two colours that differ only in alpha share an entry.
        // The first colour added returns 1 and the second returns 2.
        for (size_t i = 0; i < FColors.size(); ++i)
            if (FColors[i].rgb() == Color.rgb()) return static_cast<int>(i + 1);
        FColors.push_back(Color);
        return static_cast<int>(FColors.size());
    }

    // Visits the same styles that WriteRun will use, with the same black default for an invalid
    // colour, so writing never adds to a table that is already written. The first text style's
    // font goes in first to become font 0, so TextStyles must not be empty. Pictures and breaks
    // add nothing.
    void CollectTables() {
        FontIndex(FDoc.Style().TextStyles.front().FontName);
        for (int i = 0; i < FDoc.ItemCount(); ++i) {
            const TRVItem& item = FDoc.Item(i);
            if (item.Kind != TRVItemKind::Text) continue;
            const TTextStyle& s = FDoc.TextStyleOf(item);
            FontIndex(s.FontName);
            ColorIndex(s.Color.isValid() ? s.Color : QColor(Qt::black));
            if (s.BackColor.isValid()) ColorIndex(s.BackColor);
        }
    }

    void AppendText(const QString& Text) {
        for (const QChar ch : Text) {
            const char16_t c = ch.unicode();
            if (c == u'\\' || c == u'{' || c == u'}') {
                FOut += '\\';
                FOut += static_cast<char>(c);
            } else if (c == u'\t') {
                FOut += "\\tab ";
            } else if (c >= 0x20 && c < 0x7F) {
                FOut += static_cast<char>(c);
            } else if (c < 0x20) {
                // Other control characters have no place in a run.
            } else {
                FOut += "\\u" + QByteArray::number(static_cast<int16_t>(c));
                const auto byte = (ch.isSurrogate() ? std::nullopt : rtl::CharToCp1256(c));
                if (byte && *byte >= 0x80) {
                    static const char kHex[] = "0123456789abcdef";
                    FOut += "\\'";
                    FOut += kHex[*byte >> 4];
                    FOut += kHex[*byte & 15];
                } else {
                    FOut += byte ? static_cast<char>(*byte) : '?';
                }
            }
        }
    }

    // A paragraph whose first item is a Break is written as an empty paragraph with a thin single
    // bottom border, and its other items are not written. Otherwise the direction and alignment
    // words open the paragraph, and its Text and Picture items follow in order; items of any other
    // kind are skipped.
    void WriteParagraph(const TRVDocument::TParagraph& p) {
        const TRVItem& first = FDoc.Item(p.FirstItem);
        if (first.Kind == TRVItemKind::Break) {
            FOut += "\\pard\\plain\\brdrb\\brdrs\\brdrw10\\brsp20\\par\n";
            return;
        }
        const TParaStyle& ps = FDoc.ParaStyleOf(p.ParaNo);
        FOut += ps.RightToLeft ? "\\pard\\plain\\rtlpar" : "\\pard\\plain\\ltrpar";
        switch (ps.Alignment) {
        // In a right-to-left paragraph word processors read \ql as its
        // start (the right edge) and \qr as its end (the left edge); our
        // Right is the right edge in either direction.
        case TParaAlignment::Left: FOut += "\\ql"; break;
        case TParaAlignment::Right: FOut += ps.RightToLeft ? "\\ql" : "\\qr"; break;
        case TParaAlignment::Center: FOut += "\\qc"; break;
        case TParaAlignment::Justify: FOut += "\\qj"; break;
        }
        // The space ends the last control word, so the first run's text is not read as part of it.
        FOut += ' ';
        for (int i = p.FirstItem; i < p.FirstItem + p.ItemCount; ++i) {
            const TRVItem& item = FDoc.Item(i);
            if (item.Kind == TRVItemKind::Picture) {
                WritePicture(item.Picture);
            } else if (item.Kind == TRVItemKind::Text) {
                WriteRun(item);
            }
        }
        FOut += "\\par\n";
    }

    // Each run is its own group, so its formatting ends at the closing brace and the next run
    // starts from the paragraph's plain state. Font, size, bold and italic are each set both
    // plainly and as associated words (\af, \afs, \ab, \ai), so right-to-left text takes them too.
    // Size is in points while \fs is in half-points: a size of 12 gives \fs24.
    void WriteRun(const TRVItem& Item) {
        const TTextStyle& s = FDoc.TextStyleOf(Item);
        const QByteArray f = QByteArray::number(FontIndex(s.FontName));
        const QByteArray fs = QByteArray::number(s.Size * 2);
        FOut += s.RightToLeft ? "{\\rtlch" : "{\\ltrch";
        FOut += "\\f" + f + "\\af" + f + "\\fs" + fs + "\\afs" + fs;
        if (s.Bold) FOut += "\\b\\ab";
        if (s.Italic) FOut += "\\i\\ai";
        if (s.Underline) FOut += "\\ul";
        FOut += "\\cf" + QByteArray::number(ColorIndex(s.Color.isValid() ? s.Color : QColor(Qt::black)));
        if (s.BackColor.isValid()) FOut += "\\highlight" + QByteArray::number(ColorIndex(s.BackColor));
        FOut += ' ';
        AppendText(Item.Text);
        FOut += '}';
    }

    // A null image, or one that fails PNG encoding, is left out without notice. \picw and \pich
    // are in pixels and the goal sizes in twips: a 100-pixel width gives \picwgoal1500. The PNG
    // bytes go out as hex in lines of 128 characters, which is 64 bytes per line.
    void WritePicture(const QImage& Picture) {
        if (Picture.isNull()) return;
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!Picture.save(&buffer, "PNG")) return;
        FOut += "{\\pict\\pngblip\\picw" + QByteArray::number(Picture.width()) + "\\pich" +
                QByteArray::number(Picture.height()) + "\\picwgoal" +
                QByteArray::number(Picture.width() * kTwipsPerPixel) + "\\pichgoal" +
                QByteArray::number(Picture.height() * kTwipsPerPixel) + '\n';
        const QByteArray hex = png.toHex();
        for (qsizetype i = 0; i < hex.size(); i += 128) FOut += hex.mid(i, 128) + '\n';
        FOut += '}';
    }

    const TRVDocument& FDoc;
    QByteArray FOut;
    std::vector<QString> FFonts;
    std::vector<QColor> FColors;
};

}  // namespace

QByteArray SaveRTF(const TRVDocument& Document) { return TRtfWriter(Document).Write(); }

// QSaveFile writes to a temporary file and replaces FileName only on commit. A failed open, write
// or commit therefore leaves any existing file as it was and raises ERtfError with Qt's error
// text. Because of short-circuiting, a failed open writes nothing.
void SaveRTFToFile(const TRVDocument& Document, const QString& FileName) {
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(SaveRTF(Document)) < 0 || !file.commit())
        throw ERtfError("Cannot write " + FileName.toStdString() + ": " +
                        file.errorString().toStdString());
}

}  // namespace ui
