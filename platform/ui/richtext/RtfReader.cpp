// The RTF reader (see Rtf.h): a tokenizer over the bytes, a stack of group
// states, and the runs and paragraphs it hands to the document.
#include <QFile>

#include <unicode/ucnv.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/CodePage.h"
#include "platform/ui/richtext/RVStyleIndex.h"
#include "platform/ui/richtext/Rtf.h"

namespace ui {

namespace {

// Read throws once the group stack holds this many states, so deeply nested '{' cannot grow the
// stack without bound.
constexpr size_t kMaxDepth = 512;
constexpr int kMaxHalfPoints = 3276;  // 1638 points, the largest font size

// Where the content of the current group goes: Normal into runs, Skip nowhere, the two tables into
// FFonts and FColors, and Picture into the picture buffers.
enum class TDest { Normal, Skip, FontTable, ColorTable, Picture };

// Character properties as RTF sets them. The whole struct is compared with == to decide whether
// new text continues the current run.
struct TCharState {
    int Font = -1;  // -1: the default font
    // 24 half-points gives 12 points.
    int HalfPoints = 24;
    bool Bold = false, Italic = false, Underline = false;
    // Color and Highlight are indices into the colour table.
    int Color = 0, Highlight = 0;
    // The associated (right-to-left script) properties; -1: not given.
    int AFont = -1, AHalfPoints = -1, ABold = -1, AItalic = -1;
    bool RtlCh = false;

    bool operator==(const TCharState&) const = default;
};

// Paragraph properties of a group; \pard resets them.
struct TParaState {
    TParaAlignment Align = TParaAlignment::Left;
    bool Rtl = false;
    // Set by \brdrb. An empty paragraph that has it becomes a rule through AddBreak.
    bool BorderBottom = false;
};

// One entry per open group. It is copied from the enclosing group on '{' and dropped on '}', so
// formatting set inside a group ends with it.
struct TState {
    TCharState Char;
    TParaState Para;
    int Uc = 1;
    TDest Dest = TDest::Normal;
};

struct TFont {
    QString Name;
    int CodePage = 0;  // 0: the document's
};

// Windows code page of an RTF character set number; 0 when it has none.
int CodePageOfCharset(int Charset) {
    switch (Charset) {
    case 0: return 1252;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    // Unknown charsets give 0, so RunCodePage falls back to the document's code page.
    default: return 0;
    }
}

QString DecodeBytes(const std::string& Bytes, int CodePage) {
    // Code page 1256 goes through the program's own table. Any other code page is opened in ICU as
    // windows-125x or cpN, so 932 becomes cp932.
    if (CodePage == 1256) return QString::fromStdU16String(rtl::Cp1256ToWide(Bytes));
    const std::string name =
        (CodePage >= 1250 && CodePage <= 1258 ? "windows-" : "cp") + std::to_string(CodePage);
    UErrorCode status = U_ZERO_ERROR;
    UConverter* conv = ucnv_open(name.c_str(), &status);
    // If ICU cannot open the code page, or the conversion fails, the bytes are read as Latin-1,
    // one character per byte, so their count is kept.
    if (U_FAILURE(status) || !conv) return QString::fromLatin1(Bytes.data(), static_cast<qsizetype>(Bytes.size()));
    // The buffer allows two UTF-16 units per byte and is cut down to the count ICU reports.
    std::u16string out(Bytes.size() * 2 + 2, u'\0');
    const int32_t n = ucnv_toUChars(conv, out.data(), static_cast<int32_t>(out.size()), Bytes.data(),
                                    static_cast<int32_t>(Bytes.size()), &status);
    ucnv_close(conv);
    if (U_FAILURE(status)) return QString::fromLatin1(Bytes.data(), static_cast<qsizetype>(Bytes.size()));
    out.resize(static_cast<size_t>(n));
    return QString::fromStdU16String(out);
}

// Bytes that can join a stretch of plain text: printable ASCII except the three RTF specials.
bool IsPlainText(char c) {
    return c >= 0x20 && c < 0x7F && c != '\\' && c != '{' && c != '}';
}

// True when any character has right-to-left or Arabic-letter direction; StyleOf then uses the
// associated properties.
bool HasRtlLetter(const QString& Text) {
    for (const QChar c : Text)
        if (c.direction() == QChar::DirR || c.direction() == QChar::DirAL) return true;
    return false;
}

// Destinations that hold nothing the document shows.
bool IsSkippedDestination(std::string_view Word) {
    static constexpr std::array<std::string_view, 44> kSkipped = {
        "stylesheet", "info", "header", "headerl", "headerr", "headerf", "footer", "footerl",
        "footerr", "footerf", "footnote", "annotation", "object", "objdata", "fldinst",
        "listtable", "listoverridetable", "revtbl", "rsidtbl", "xmlnstbl", "themedata",
        "colorschememapping", "datastore", "latentstyles", "pgdsctbl", "listtext", "pntext",
        "pntxta", "pntxtb", "nonshppict", "bkmkstart", "bkmkend", "generator", "filetbl",
        "author", "operator", "title", "subject", "keywords", "comment", "doccomm",
        "userprops", "txe", "xe"};
    // A word in this list switches its group to Skip, and groups opened inside it inherit Skip.
    return std::find(kSkipped.begin(), kSkipped.end(), Word) != kSkipped.end();
}

class TRtfReader {
public:
    // The index is built over the document's sheet here, once. Every text style the reader adds
    // after this must go through it.
    TRtfReader(TRVDocument& Document, const QByteArray& Data)
        : FDoc(Document), FData(Data), FStyles(Document.Style()) {}

    void Read() {
        // Only the opening bytes are checked; anything before "{\rtf" rejects the document.
        if (!FData.startsWith("{\\rtf")) throw ERtfError("Not an RTF document");
        const qsizetype n = FData.size();
        while (FPos < n && !FDone) {
            const char c = FData[FPos++];
            switch (c) {
            case '{':
                FlushBytes();
                if (FStack.size() >= kMaxDepth) throw ERtfError("The RTF document is nested too deep");
                // The outermost group starts from the defaults; every other group copies its
                // parent's state.
                FStack.push_back(FStack.empty() ? TState{} : FStack.back());
                FSkipChars = 0;
                break;
            case '}':
                CloseGroup();
                break;
            case '\\':
                ControlSequence();
                break;
            // Raw line breaks are not text; only \par and the words like it end a paragraph.
            case '\r':
            case '\n':
                break;
            default:
                // Bytes before the first '{' belong to no group and are ignored.
                if (FStack.empty()) break;
                // The fast path is taken only when no fallback characters are pending, because
                // skipping counts single characters. Otherwise each byte goes through Byte.
                if (S().Dest == TDest::Normal && FSkipChars == 0 && IsPlainText(c)) {
                    // A stretch of plain ASCII text in one go.
                    const qsizetype start = FPos - 1;
                    while (FPos < n && IsPlainText(FData[FPos])) ++FPos;
                    Chars(QString::fromLatin1(FData.constData() + start, FPos - start));
                    break;
                }
                // Bytes from 0x80 up, and every byte in a table, picture or skipped group, go
                // through Byte.
                Byte(static_cast<uint8_t>(c));
                break;
            }
        }
        // A document cut short keeps what it held.
        if (!FStack.empty()) {
            FlushBytes();
            if (HasParagraphContent()) EndParagraph();
        }
    }

private:
    TState& S() { return FStack.back(); }

    void CloseGroup() {
        FlushBytes();
        if (FStack.empty()) return;
        // Copied before the pop, because the closing group's destination decides whether a run and
        // a picture end.
        const TState closing = FStack.back();
        if (closing.Dest == TDest::Normal) FlushRun();
        // The last paragraph of a document need not end in \par.
        if (FStack.size() == 1 && HasParagraphContent()) EndParagraph();
        FStack.pop_back();
        FSkipChars = 0;
        // A picture is built only when its outermost \pict group closes. A nested group inside the
        // picture inherits Picture, so closing it leaves the parent in Picture and does not end
        // the picture.
        if (closing.Dest == TDest::Picture && (FStack.empty() || S().Dest != TDest::Picture))
            EndPicture();
        // Closing the outermost group ends reading; bytes after it are ignored.
        if (FStack.empty()) FDone = true;
    }

    void ControlSequence() {
        // A backslash at the very end of the data is dropped.
        if (FPos >= FData.size()) return;
        const char c = FData[FPos];
        if (std::isalpha(static_cast<unsigned char>(c))) {
            const qsizetype start = FPos;
            // A control word is at most 32 letters; a longer run of letters is split into several
            // words.
            while (FPos < FData.size() && FPos - start < 32 &&
                   std::isalpha(static_cast<unsigned char>(FData[FPos])))
                ++FPos;
            const std::string word(FData.constData() + start, static_cast<size_t>(FPos - start));
            bool hasParam = false;
            int64_t param = 0;
            bool negative = false;
            if (FPos < FData.size() && FData[FPos] == '-') {
                negative = true;
                ++FPos;
            }
            // Only the first ten digits add to the value, but every digit is consumed. For
            // example, \fs99999999999 reads 9999999999, which is clamped to INT32_MAX and then by
            // \fs to kMaxHalfPoints.
            for (int digits = 0; FPos < FData.size() && std::isdigit(static_cast<unsigned char>(FData[FPos])); ++digits) {
                if (digits < 10) param = param * 10 + (FData[FPos] - '0');
                hasParam = true;
                ++FPos;
            }
            if (negative) param = -param;
            // One space after a control word is its delimiter, not text.
            if (FPos < FData.size() && FData[FPos] == ' ') ++FPos;
            if (FStack.empty()) return;
            Word(word, hasParam, static_cast<int>(std::clamp<int64_t>(param, INT32_MIN, INT32_MAX)));
            return;
        }
        ++FPos;
        if (FStack.empty()) return;
        switch (c) {
        case '\'': {
            // A \' with fewer than two bytes after it is ignored, and any byte that follows is
            // read as ordinary input.
            if (FPos + 2 > FData.size()) return;
            bool ok = false;
            // Two hex digits such as \'e1 give the byte 0xE1, which is queued in the run's code
            // page; digits that are not hex are consumed with no output.
            const int b = QByteArray(FData.constData() + FPos, 2).toInt(&ok, 16);
            FPos += 2;
            if (ok) Byte(static_cast<uint8_t>(b), /*escaped=*/true);
            return;
        }
        case '*':
            // \* marks the next control word as an optional destination; Word consumes the flag.
            FStarred = true;
            return;
        case '\\':
        case '{':
        case '}':
            // As escaped bytes they join the queued bytes in the run's code page instead of
            // flushing them.
            Byte(static_cast<uint8_t>(c), /*escaped=*/true);
            return;
        case '~':
            Chars(QString(QChar(0x00A0)));
            return;
        case '_':
            Chars(QString(QChar(0x2011)));
            return;
        case '\r':
        case '\n':
            // A backslash before a raw line break means \par.
            Word("par", false, 0);
            return;
        default:
            return;  // \- (optional hyphen) and others show nothing
        }
    }

    void Word(const std::string& W, bool HasParam, int P) {
        FlushBytes();
        // The star applies only to the word right after it, so it is cleared before any early
        // return.
        const bool starred = FStarred;
        FStarred = false;
        TState& s = S();
        // A skipped group ignores every word, so nothing inside it changes the state, the tables
        // or the fonts.
        if (s.Dest == TDest::Skip) return;
        if (FSkipChars > 0 && W != "u") {
            --FSkipChars;
            return;
        }
        // Destinations.
        if (starred && W != "shppict") {
            s.Dest = TDest::Skip;
            return;
        }
        if (IsSkippedDestination(W)) {
            FlushRun();
            s.Dest = TDest::Skip;
            return;
        }
        if (W == "fonttbl") { s.Dest = TDest::FontTable; return; }
        // FColorSet starts false, so an entry with no \red, \green or \blue is stored as an
        // invalid (automatic) colour.
        if (W == "colortbl") { s.Dest = TDest::ColorTable; FColorSet = false; return; }
        if (W == "pict") {
            FlushRun();
            s.Dest = TDest::Picture;
            FPictHex.clear();
            FPictBinary.clear();
            FPictFormat.clear();
            return;
        }
        // Inside tables and pictures only their own words count; character and paragraph words
        // there change nothing.
        if (s.Dest == TDest::FontTable) return FontTableWord(W, HasParam, P);
        if (s.Dest == TDest::ColorTable) return ColorTableWord(W, P);
        if (s.Dest == TDest::Picture) return PictureWord(W, HasParam, P);

        TCharState& ch = s.Char;
        // A word with no parameter, or a nonzero one, turns its property on: \b and \b1 set bold,
        // and \b0 clears it.
        const bool on = !HasParam || P != 0;
        // Document.
        if (W == "ansicpg") { FDocCodePage = P; return; }
        if (W == "deff") { FDefaultFont = P; return; }
        // Characters.
        if (W == "u") {
            if (FSkipChars > 0) FSkipChars = 0;
            Chars(QString(QChar(static_cast<char16_t>(P < 0 ? P + 65536 : P))));
            FSkipChars = s.Uc;
            return;
        }
        if (W == "uc") { s.Uc = std::clamp(P, 0, 16); return; }
        if (W == "par" || W == "row") { EndParagraph(); return; }
        if (W == "line" || W == "sect" || W == "page") { EndParagraph(); return; }
        // Table cells become tabs and rows end paragraphs, so a table reads as lines of
        // tab-separated text.
        if (W == "tab" || W == "cell") { Chars(QStringLiteral("\t")); return; }
        if (W == "emdash") { Chars(QString(QChar(0x2014))); return; }
        if (W == "endash") { Chars(QString(QChar(0x2013))); return; }
        if (W == "bullet") { Chars(QString(QChar(0x2022))); return; }
        if (W == "lquote") { Chars(QString(QChar(0x2018))); return; }
        if (W == "rquote") { Chars(QString(QChar(0x2019))); return; }
        if (W == "ldblquote") { Chars(QString(QChar(0x201C))); return; }
        if (W == "rdblquote") { Chars(QString(QChar(0x201D))); return; }
        if (W == "zwnj") { Chars(QString(QChar(0x200C))); return; }
        if (W == "zwj") { Chars(QString(QChar(0x200D))); return; }
        if (W == "rtlmark") { Chars(QString(QChar(0x200F))); return; }
        if (W == "ltrmark") { Chars(QString(QChar(0x200E))); return; }
        // Character formatting.
        if (W == "plain") { ch = TCharState{}; return; }
        if (W == "f") { ch.Font = P; return; }
        if (W == "af") { ch.AFont = P; return; }
        // Sizes are in half-points. A missing, 0 or negative value gives 24, and anything above
        // kMaxHalfPoints is capped.
        if (W == "fs") { ch.HalfPoints = P > 0 ? std::min(P, kMaxHalfPoints) : 24; return; }
        if (W == "afs") { ch.AHalfPoints = P > 0 ? std::min(P, kMaxHalfPoints) : 24; return; }
        if (W == "b") { ch.Bold = on; return; }
        if (W == "ab") { ch.ABold = on; return; }
        if (W == "i") { ch.Italic = on; return; }
        if (W == "ai") { ch.AItalic = on; return; }
        if (W == "ul") { ch.Underline = on; return; }
        if (W == "ulnone") { ch.Underline = false; return; }
        if (W == "cf") { ch.Color = P; return; }
        // \highlight, \cb and \chcbpat all set the background index into the colour table.
        if (W == "highlight" || W == "cb" || W == "chcbpat") { ch.Highlight = P; return; }
        if (W == "rtlch") { ch.RtlCh = true; return; }
        if (W == "ltrch") { ch.RtlCh = false; return; }
        // Paragraph formatting.
        TParaState& para = s.Para;
        if (W == "pard") { para = TParaState{}; return; }
        if (W == "ql") { para.Align = TParaAlignment::Left; return; }
        if (W == "qr") { para.Align = TParaAlignment::Right; return; }
        if (W == "qc") { para.Align = TParaAlignment::Center; return; }
        if (W == "qj" || W == "qd") { para.Align = TParaAlignment::Justify; return; }
        if (W == "rtlpar") { para.Rtl = true; return; }
        if (W == "ltrpar") { para.Rtl = false; return; }
        // Control words not handled above reach the end here and change nothing.
        if (W == "brdrb") { para.BorderBottom = true; return; }
    }

    void FontTableWord(const std::string& W, bool HasParam, int P) {
        // \f with a number starts a font entry; the name is collected from later text until the
        // next ';'.
        if (W == "f" && HasParam) {
            FCurrentFont = P;
            FFontName.clear();
        } else if (W == "fcharset") {
            // \fcharset and \cpg both set the entry's code page, and whichever comes later wins.
            FFontCodePage = CodePageOfCharset(P);
        } else if (W == "cpg") {
            FFontCodePage = P;
        } else if (W == "u") {
            FFontName += QChar(static_cast<char16_t>(P < 0 ? P + 65536 : P));
            FSkipChars = S().Uc;
        }
    }

    void ColorTableWord(const std::string& W, int P) {
        // Colour components are clamped to 0..255.
        const int v = std::clamp(P, 0, 255);
        if (W == "red") { FColor.setRed(v); FColorSet = true; }
        if (W == "green") { FColor.setGreen(v); FColorSet = true; }
        if (W == "blue") { FColor.setBlue(v); FColorSet = true; }
    }

    void PictureWord(const std::string& W, bool HasParam, int P) {
        if (W == "pngblip") FPictFormat = "PNG";
        else if (W == "jpegblip") FPictFormat = "JPG";
        else if (W == "bin" && HasParam && P > 0) {
            const qsizetype len = std::min<qsizetype>(P, FData.size() - FPos);
            FPictBinary.append(FData.constData() + FPos, len);
            FPos += len;
        }
    }

    // One byte of text: plain, or from \'hh and the escaped symbols.
    void Byte(uint8_t B, bool Escaped = false) {
        TState& s = S();
        if (s.Dest == TDest::Skip) return;
        if (FSkipChars > 0) {
            --FSkipChars;
            return;
        }
        switch (s.Dest) {
        case TDest::FontTable:
            // An unescaped ';' closes the font entry. Font numbers are clamped to 0..4095, so
            // \f99999 is stored at 4095 and the vector never grows past 4096 entries.
            if (B == ';' && !Escaped) {
                FlushBytes();
                FFonts.resize(std::max<size_t>(FFonts.size(), static_cast<size_t>(std::clamp(FCurrentFont, 0, 4095)) + 1));
                FFonts[static_cast<size_t>(std::clamp(FCurrentFont, 0, 4095))] =
                    TFont{FFontName.trimmed(), FFontCodePage};
                FFontName.clear();
                // The next entry uses the document's code page unless it gives its own.
                FFontCodePage = 0;
            } else {
                QueueByte(B, FFontCodePage ? FFontCodePage : FDocCodePage);
            }
            return;
        case TDest::ColorTable:
            if (B == ';') {
                // Each ';' stores one entry, so an entry's index is the number of ';' before it.
                FColors.push_back(FColorSet ? FColor : QColor());
                FColor = QColor(0, 0, 0);
                FColorSet = false;
            }
            return;
        case TDest::Picture:
            // Picture data in hex: bytes that are not hex digits, such as spaces and line breaks,
            // are dropped, and EndPicture decodes the rest.
            if (std::isxdigit(B)) FPictHex += static_cast<char>(B);
            return;
        default:
            break;
        }
        // A raw ASCII byte flushes the queued bytes and becomes a character at once. Escaped
        // bytes, and raw bytes from 0x80 up, are queued for decoding in the run's code page.
        if (B < 0x80 && !Escaped) {
            FlushBytes();
            Chars(QString(QChar(static_cast<char16_t>(B))));
            return;
        }
        QueueByte(B, RunCodePage());
    }

    int RunCodePage() const {
        const TCharState& ch = FStack.back().Char;
        // A run marked \rtlch that has an associated font uses that font; otherwise the run's own
        // font is used, and failing that \deff.
        const int f = ch.RtlCh && ch.AFont >= 0 ? ch.AFont : (ch.Font >= 0 ? ch.Font : FDefaultFont);
        if (f >= 0 && static_cast<size_t>(f) < FFonts.size() && FFonts[static_cast<size_t>(f)].CodePage)
            return FFonts[static_cast<size_t>(f)].CodePage;
        return FDocCodePage;
    }

    void QueueByte(uint8_t B, int CodePage) {
        // Bytes of one code page queue together, so multi-byte sequences decode as a whole; a
        // change of code page first decodes what came before.
        if (!FBytes.empty() && CodePage != FBytesCodePage) FlushBytes();
        FBytesCodePage = CodePage;
        FBytes += static_cast<char>(B);
    }

    void FlushBytes() {
        if (FBytes.empty()) return;
        const QString text = DecodeBytes(FBytes, FBytesCodePage);
        FBytes.clear();
        // Decoded bytes inside the font table extend the font name.
        if (S().Dest == TDest::FontTable) FFontName += text;
        else AppendRun(text);
    }

    void Chars(const QString& Text) {
        FlushBytes();
        if (S().Dest == TDest::FontTable) FFontName += Text;
        else if (S().Dest == TDest::Normal) AppendRun(Text);
    }

    // Control characters other than the tab have no place in a run: they
    // are dropped however they come (\uN, \'hh, a raw byte), as the writer
    // drops them, so that a document reads the same as its round trip.
    void AppendRun(const QString& Text) {
        // Any change of character state ends the run, so each run has one style. The whole state
        // is compared, so two runs can still map to the same style number.
        if (!FRunText.isEmpty() && !(FRunChar == S().Char)) FlushRun();
        FRunChar = S().Char;
        const auto isControl = [](QChar c) { return c.unicode() < 0x20 && c != u'\t'; };
        // Most text has no control characters and is appended in one piece.
        if (std::none_of(Text.begin(), Text.end(), isControl)) {
            FRunText += Text;
            return;
        }
        for (const QChar c : Text)
            if (!isControl(c)) FRunText += c;
    }

    QColor ColorAt(int Index) const {
        // Entry 0 is normally the empty "automatic" entry (an invalid colour).
        if (Index < 0 || static_cast<size_t>(Index) >= FColors.size()) return {};
        return FColors[static_cast<size_t>(Index)];
    }

    TTextStyle StyleOf(const TCharState& ch, const QString& Text) const {
        // The associated properties apply only when the run holds a right-to-left letter, judged
        // by its text and not by \rtlch.
        const bool rtl = HasRtlLetter(Text);
        TTextStyle s;
        const int f = rtl && ch.AFont >= 0 ? ch.AFont : (ch.Font >= 0 ? ch.Font : FDefaultFont);
        if (f >= 0 && static_cast<size_t>(f) < FFonts.size() && !FFonts[static_cast<size_t>(f)].Name.isEmpty())
            s.FontName = FFonts[static_cast<size_t>(f)].Name;
        const int half = rtl && ch.AHalfPoints > 0 ? ch.AHalfPoints : ch.HalfPoints;
        // Half-points round up to whole points: 25 gives 13 and 24 gives 12, and the result is
        // clamped to 1..1638.
        s.Size = std::clamp((half + 1) / 2, 1, kMaxHalfPoints / 2);
        s.Bold = rtl && ch.ABold >= 0 ? ch.ABold != 0 : ch.Bold;
        s.Italic = rtl && ch.AItalic >= 0 ? ch.AItalic != 0 : ch.Italic;
        s.Underline = ch.Underline;
        const QColor color = ColorAt(ch.Color);
        // An automatic or out-of-range colour index gives black text and, for the highlight, no
        // background.
        s.Color = color.isValid() ? color : QColor(Qt::black);
        s.BackColor = ColorAt(ch.Highlight);
        // The run's direction comes from \rtlch, not from its letters.
        s.RightToLeft = ch.RtlCh;
        return s;
    }

    void FlushRun() {
        if (FRunText.isEmpty()) return;
        TPending p;
        // Runs are styled only when they end, so the style sheet gains only looks that carry text.
        p.StyleNo = FStyles.FindOrAdd(StyleOf(FRunChar, FRunText));
        p.Text = FRunText;
        FPending.push_back(std::move(p));
        FRunText.clear();
    }

    void EndPicture() {
        QImage picture;
        // \bin data, when present, is used instead of the hex data.
        const QByteArray data = FPictBinary.isEmpty() ? QByteArray::fromHex(FPictHex) : FPictBinary;
        // Only PNG and JPEG pictures are loaded. Other formats, and data that fails to decode, are
        // dropped and add no item.
        if (!FPictFormat.isEmpty() && picture.loadFromData(data, FPictFormat.constData())) {
            TPending p;
            p.IsPicture = true;
            p.Picture = picture;
            FPending.push_back(std::move(p));
        }
        FPictHex.clear();
        FPictBinary.clear();
    }

    bool HasParagraphContent() const { return !FPending.empty() || !FRunText.isEmpty(); }

    void EndParagraph() {
        FlushRun();
        const TParaState& para = S().Para;
        // A paragraph that holds nothing but a bottom border becomes a rule.
        if (FPending.empty() && para.BorderBottom) {
            FDoc.AddBreak();
            return;
        }
        TParaStyle ps;
        ps.Alignment = para.Align;
        ps.RightToLeft = para.Rtl;
        int paraNo = FDoc.Style().FindOrAddParaStyle(ps);
        // An empty paragraph still adds an empty item, styled from the current character state, so
        // blank lines are kept.
        if (FPending.empty()) {
            FDoc.AddNL(QString(), FStyles.FindOrAdd(StyleOf(S().Char, QString())), paraNo);
            return;
        }
        for (TPending& p : FPending) {
            // Only the first item passes the paragraph style number; the later items pass -1.
            if (p.IsPicture) FDoc.AddPictureEx(QString(), p.Picture, paraNo);
            else FDoc.AddNL(p.Text, p.StyleNo, paraNo);
            paraNo = -1;
        }
        FPending.clear();
    }

    // One item of the paragraph being read, a styled text run or a picture, held until the
    // paragraph ends.
    struct TPending {
        bool IsPicture = false;
        int StyleNo = 0;
        QString Text;
        QImage Picture;
    };

    TRVDocument& FDoc;
    // Held by reference, so the byte array must outlive the reader, as it does in LoadRTF.
    const QByteArray& FData;
    // Every text style the reader finds or adds goes through this index.
    TTextStyleIndex FStyles;
    qsizetype FPos = 0;
    bool FDone = false;
    bool FStarred = false;
    int FSkipChars = 0;
    std::vector<TState> FStack;

    // 1252 is used until \ansicpg gives the document's code page.
    int FDocCodePage = 1252;
    int FDefaultFont = 0;
    std::vector<TFont> FFonts;
    int FCurrentFont = 0;
    int FFontCodePage = 0;
    QString FFontName;
    std::vector<QColor> FColors;
    QColor FColor{0, 0, 0};
    bool FColorSet = false;

    std::string FBytes;
    int FBytesCodePage = 1252;

    QByteArray FPictHex, FPictBinary, FPictFormat;

    TCharState FRunChar;
    QString FRunText;
    std::vector<TPending> FPending;
};

}  // namespace

void LoadRTF(TRVDocument& Document, const QByteArray& Rtf, int64_t MaxBytes) {
    // The size cap is checked before any parsing.
    if (Rtf.size() > MaxBytes)
        throw ERtfError("The RTF document is larger than " + std::to_string(MaxBytes) + " bytes");
    TRtfReader(Document, Rtf).Read();
}

void LoadRTFFromFile(TRVDocument& Document, const QString& FileName) {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ERtfError("Cannot read " + FileName.toStdString() + ": " +
                        file.errorString().toStdString());
    // A file above kMaxRtfBytes is refused before it is read into memory; LoadRTF then checks the
    // bytes it receives against the same cap.
    if (file.size() > kMaxRtfBytes)
        throw ERtfError("The RTF file " + FileName.toStdString() + " is too large");
    LoadRTF(Document, file.readAll());
}

}  // namespace ui
