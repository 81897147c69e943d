#include "platform/ui/richtext/Rtf.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QTemporaryDir>

#include <algorithm>
#include <random>

#include "tests/platform/ui/richtext/RtfTestSupport.h"

namespace ui {
namespace {

using testing::FillMixedDocument;
using testing::PageStyles;

QString ReadText(const QByteArray& Rtf) {
    TRVDocument d;
    // Reads into a fresh document with its default style sheet, so only the text is compared.
    LoadRTF(d, Rtf);
    return d.PlainText();
}

const TTextStyle& StyleOfText(const TRVDocument& d, const QString& Text) {
    for (int i = 0; i < d.ItemCount(); ++i)
        if (d.Item(i).Kind == TRVItemKind::Text && d.Item(i).Text.contains(Text)) return d.TextStyleOf(d.Item(i));
    // On a miss the failure is recorded and style 0 returned, so the test goes on with a valid
    // reference.
    ADD_FAILURE() << "no run holds " << Text.toStdString();
    return d.Style().TextStyles.front();
}

const TParaStyle& ParaOfText(const TRVDocument& d, const QString& Text) {
    for (const auto& p : d.Paragraphs())
        for (int i = p.FirstItem; i < p.FirstItem + p.ItemCount; ++i)
            if (d.Item(i).Text.contains(Text)) return d.ParaStyleOf(p.ParaNo);
    ADD_FAILURE() << "no paragraph holds " << Text.toStdString();
    return d.Style().ParaStyles.front();
}

TEST(RtfWriter, WritesTablesEscapesAndBothFormsOfEveryCharacter) {
    TRVDocument d(PageStyles());
    d.AddNL(QString::fromUtf8("{a\\b} ی ک س €\t😀"), 1, 0);
    const QByteArray rtf = SaveRTF(d);
    const std::string s = rtf.toStdString();
    EXPECT_EQ(s.rfind("{\\rtf1\\ansi\\ansicpg1256", 0), 0u) << s;
    EXPECT_NE(s.find("{\\fonttbl{\\f0\\fnil\\fcharset178 IRLotus;}{\\f1\\fnil\\fcharset178 IRNazanin;}}"), std::string::npos) << s;
    // The colour table starts with an empty entry, so \cf1 below refers to blue.
    EXPECT_NE(s.find("{\\colortbl;\\red0\\green0\\blue255;}"), std::string::npos) << s;
    EXPECT_NE(s.find("\\pard\\plain\\rtlpar\\ql "), std::string::npos) << s;
    // The run carries each property twice, in its Latin form (\f1, \fs28, \b) and its associated
    // form (\af1, \afs28, \ab); \fs28 is in half-points, so 14 points. Below, the emoji U+1F600 is
    // the UTF-16 pair D83D DE00, written as signed 16-bit numbers: 0xD83D - 65536 = -10179 and
    // 0xDE00 - 65536 = -8704.
    EXPECT_NE(s.find("{\\rtlch\\f1\\af1\\fs28\\afs28\\b\\ab\\cf1 "), std::string::npos) << s;
    // Braces and back-slashes escaped; FARSI YEH and KEHEH with their
    // best-fit bytes; the euro sign has a byte of its own in 1256; the
    // emoji has none and falls back to '?' per code unit.
    EXPECT_NE(s.find("\\{a\\\\b\\} \\u1740\\'ed \\u1705\\'98 \\u1587\\'d3 \\u8364\\'80\\tab "
                     "\\u-10179?\\u-8704?}"),
              std::string::npos)
        << s;
    for (const char c : rtf) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << "RTF is 7-bit";
}

TEST(Rtf, RoundTripKeepsTextAndLook) {
    TRVDocument out(PageStyles());
    FillMixedDocument(out);
    out.AddBreak();
    QImage picture(3, 2, QImage::Format_ARGB32);
    picture.fill(QColor(10, 20, 30));
    out.AddPictureEx("p", picture, 1);
    out.AddNL(QString(), 0, 0);  // an empty paragraph

    TRVDocument in;
    LoadRTF(in, SaveRTF(out));
    EXPECT_EQ(in.PlainText(), out.PlainText());
    // Equal paragraph counts show that the empty paragraph and the rule's paragraph survive.
    ASSERT_EQ(in.Paragraphs().size(), out.Paragraphs().size());

    const TTextStyle& heading = StyleOfText(in, testing::kHeading);
    EXPECT_EQ(heading.FontName, "IRNazanin");
    EXPECT_EQ(heading.Size, 14);
    EXPECT_TRUE(heading.Bold);
    EXPECT_EQ(heading.Color, QColor(Qt::blue));
    const TTextStyle& latin = StyleOfText(in, "Latin text");
    EXPECT_EQ(latin.FontName, "DejaVu Sans");
    EXPECT_FALSE(latin.Bold);
    EXPECT_EQ(latin.Color, QColor(128, 0, 0));
    EXPECT_EQ(StyleOfText(in, testing::kGreen).Color, QColor(0, 128, 0));

    EXPECT_TRUE(ParaOfText(in, testing::kPersian).RightToLeft);
    // A right-aligned right-to-left paragraph is start-aligned in RTF: the
    // same (right) side.
    EXPECT_EQ(ParaOfText(in, testing::kPersian).Alignment, TParaAlignment::Left);
    EXPECT_FALSE(ParaOfText(in, "Latin text").RightToLeft);
    EXPECT_EQ(ParaOfText(in, "Latin text").Alignment, TParaAlignment::Left);
    EXPECT_EQ(ParaOfText(in, testing::kHeading).Alignment, TParaAlignment::Center);

    int rules = 0, pictures = 0;
    // Exactly one rule and one picture come back, the picture with its size and a pixel colour
    // intact.
    for (int i = 0; i < in.ItemCount(); ++i) {
        rules += in.Item(i).Kind == TRVItemKind::Break;
        if (in.Item(i).Kind == TRVItemKind::Picture) {
            ++pictures;
            EXPECT_EQ(in.Item(i).Picture.size(), QSize(3, 2));
            EXPECT_EQ(in.Item(i).Picture.pixelColor(1, 1), QColor(10, 20, 30));
        }
    }
    EXPECT_EQ(rules, 1);
    EXPECT_EQ(pictures, 1);
}

TEST(RtfReader, DecodesWhatWordProcessorsWrite) {
    struct Case {
        const char* Name;
        const char* Rtf;
        const char* Text;  // UTF-8
    };
    const Case cases[] = {
        {"bytes in the document's code page 1256", R"({\rtf1\ansi\ansicpg1256 \'d3\'e1\'c7\'e3 \'ed\'98})",
         "سلام يک"},
        {"bytes in a font of the Arabic character set",
         R"({\rtf1\ansi\ansicpg1252{\fonttbl{\f0\fswiss Arial;}{\f1\fnil\fcharset178 Tahoma;}}\f1 \'d3\f0 \'e9})",
         "سé"},
        {"a font's own code page", R"({\rtf1\ansi{\fonttbl{\f0\cpg1256 Tahoma;}}\f0\'c8})", "ب"},
        {"\\u with its fallback byte skipped", R"({\rtf1\ansi\uc1 \u1587\'d3\u1604?x})", "سلx"},
        {"\\uc2 and \\uc0", R"({\rtf1\ansi\uc2\u1587\'d3\'d3{\uc0\u1604}\u-3913??})", "سل\xEF\x82\xB7"},
        {"the fallback count holds per group", R"({\rtf1\ansi\uc2{\uc1\u1587?}\u1604??})", "سل"},
        {"escapes and special characters",
         R"({\rtf1\ansi \{\}\\\~\_\emdash\endash\lquote\rquote\ldblquote\rdblquote\bullet\zwnj})",
         "{}\\\xC2\xA0\xE2\x80\x91\xE2\x80\x94\xE2\x80\x93\xE2\x80\x98\xE2\x80\x99\xE2\x80\x9C\xE2\x80\x9D\xE2\x80\xA2\xE2\x80\x8C"},
        {"skipped destinations",
         R"({\rtf1\ansi{\stylesheet{\s0 Normal;}}{\info{\title T}{\author A}}{\*\generator G;}{\header H}{\footnote F}{\*\unknown U}A})",
         "A"},
        {"a field shows its result", R"({\rtf1\ansi{\field{\*\fldinst HYPERLINK "http://x/"}{\fldrslt link}} end})",
         "link end"},
        {"paragraphs and line ends", "{\\rtf1\\ansi a\\par b\\line c\\\nd\r\n e\\tab f\\par}", "a\nb\nc\nd e\tf"},
        {"no final \\par", R"({\rtf1\ansi one\par two})", "one\ntwo"},
        {"a picture of another format is left out",
         R"({\rtf1\ansi a{\pict\wmetafile8\picw10\pich10 0102030405}b})", "ab"},
        {"control words with large numbers", R"({\rtf1\ansi\fs99999999999 x\uc99999 y})", "xy"},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadText(QByteArray(c.Rtf)).toStdString(), std::string(c.Text)) << c.Name;
}

TEST(RtfReader, AssociatedPropertiesApplyToRightToLeftText) {
    // As word processors write a run: Latin properties for Latin text, the
    // associated ones for Arabic-script text.
    const char rtf[] = R"({\rtf1\ansi{\fonttbl{\f0 Liberation Serif;}{\f1 Vazirmatn;}}{\colortbl;\red255\green0\blue0;}
\pard\plain\rtlpar\qr{\rtlch\af1\afs32\ab\ltrch\f0\fs20\cf1 \u1587\'d3}{\rtlch\af1\afs32\ab\ltrch\f0\fs20 Latin}\par})";
    // \afs32 and \fs20 are half-points, so 16 and 10 points. The Arabic-script run takes \af1,
    // \afs32, \ab and \cf1, the Latin one \f0 and \fs20 without bold.
    TRVDocument d;
    LoadRTF(d, QByteArray(rtf));
    const TTextStyle& persian = StyleOfText(d, QString::fromUtf8("س"));
    EXPECT_EQ(persian.FontName, "Vazirmatn");
    EXPECT_EQ(persian.Size, 16);
    EXPECT_TRUE(persian.Bold);
    EXPECT_EQ(persian.Color, QColor(Qt::red));
    const TTextStyle& latin = StyleOfText(d, "Latin");
    EXPECT_EQ(latin.FontName, "Liberation Serif");
    EXPECT_EQ(latin.Size, 10);
    EXPECT_FALSE(latin.Bold);
    // \rtlpar makes the paragraph right-to-left even though its last run is Latin.
    EXPECT_TRUE(ParaOfText(d, "Latin").RightToLeft);
}

TEST(RtfReader, AppendsToTheDocumentReusingItsStyles) {
    TRVDocument d(PageStyles());
    const size_t styles = d.Style().TextStyles.size();
    d.AddNL("before", 0, 0);
    // IRLotus 13 bold black right-to-left is style 0 of the sheet; green is
    // style 2; a blue IRLotus 13 is new.
    LoadRTF(d, QByteArray(R"({\rtf1\ansi{\fonttbl{\f0 IRLotus;}}{\colortbl;\red0\green128\blue0;\red0\green0\blue255;}
\pard\rtlpar\qr{\rtlch\f0\fs26\b \u1587?}{\rtlch\f0\fs26\b\cf1 \u1587?}{\rtlch\f0\fs26\b\cf2 \u1587?}\par})"));
    // The item already there plus one per run; the first run starts a new paragraph.
    ASSERT_EQ(d.ItemCount(), 4);
    EXPECT_TRUE(d.Item(1).NewParagraph);
    EXPECT_EQ(d.Item(1).ParaNo, 0);  // right-aligned right-to-left: paragraph style 0
    EXPECT_EQ(d.Item(1).StyleNo, 0);
    EXPECT_EQ(d.Item(2).StyleNo, 2);
    // The new look is appended at the old size of the sheet, the next free number.
    EXPECT_EQ(d.Item(3).StyleNo, static_cast<int>(styles));
    EXPECT_EQ(d.Style().TextStyles.size(), styles + 1);
    EXPECT_EQ(d.Style().TextStyles.back().Color, QColor(Qt::blue));
}

// Many distinct looks in one document (every run a colour and a size of
// its own, some repeated, one font named in another case): each run gets
// the first style of the sheet with its look, as a search of the whole
// sheet would find, and no look is added twice.
TEST(RtfReader, ManyStylesEachFoundOnceAndNumberedAsTheSheetHasThem) {
    QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 IRLotus;}{\\f1 irlotus;}}{\\colortbl;";
    // Colour c has red c % 256 and green c / 256, so all 300 are distinct.
    for (int c = 0; c < 300; ++c) rtf += "\\red" + QByteArray::number(c % 256) + "\\green" + QByteArray::number(c / 256) + "\\blue7;";
    rtf += "}\\pard ";
    // Run r uses font r % 2, size 20, 22 or 24 half-points by r / 300, and colour 1 + r % 300; for
    // instance run 301 is font 1, size 22, colour 2. Each of the 900 runs has a look of its own.
    for (int run = 0; run < 900; ++run)
        rtf += "{\\f" + QByteArray::number(run % 2) + "\\fs" + QByteArray::number(20 + 2 * (run / 300)) + "\\cf" +
               QByteArray::number(1 + run % 300) + " r" + QByteArray::number(run) + "}";
    rtf += "\\par}";
    TRVDocument d(PageStyles());
    const size_t before = d.Style().TextStyles.size();
    LoadRTF(d, rtf);
    const auto& styles = d.Style().TextStyles;
    EXPECT_EQ(styles.size(), before + 900) << "300 colours x 3 sizes, the two fonts' names differing only in case";
    // No two styles in the sheet share a look, except pairs among the styles that were there
    // before reading.
    for (size_t i = 0; i < styles.size(); ++i)
        for (size_t j = std::max(i + 1, before); j < styles.size(); ++j)
            ASSERT_FALSE(styles[i].SameLook(styles[j])) << i << " and " << j;
    // No style numbered below an item's own has its look, so each run got the first matching
    // style.
    for (int i = 0; i < d.ItemCount(); ++i) {
        const int no = d.Item(i).StyleNo;
        for (int k = 0; k < no; ++k)
            ASSERT_FALSE(styles[static_cast<size_t>(k)].SameLook(styles[static_cast<size_t>(no)])) << "item " << i;
    }
    // Read again into the same document: every look is there already.
    LoadRTF(d, rtf);
    EXPECT_EQ(styles.size(), before + 900);
}

// Control characters other than the tab are read as the writer writes
// them, that is not at all, however the document spells them: reading a
// document and reading its round trip give the same text.
TEST(RtfReader, ControlCharactersReadAsTheWriterWritesThem) {
    const struct {
        const char* Name;
        QByteArray Rtf;
    } cases[] = {
        {"\\uN", "{\\rtf1\\uc1 a\\u1?b\\u0?c\\u9?d\\u31?e}"},
        {"\\'hh", "{\\rtf1\\ansi a\\'01b\\'00c\\'09d\\'1fe}"},
        {"raw bytes", QByteArray("{\\rtf1 a\x01" "b\x1f" "c\td\x7f" "e}")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TRVDocument d;
        LoadRTF(d, c.Rtf);
        const QString text = d.PlainText();
        // No character below 0x20 other than the tab is left.
        EXPECT_FALSE(std::any_of(text.begin(), text.end(), [](QChar ch) { return ch.unicode() < 0x20 && ch != u'\t'; }))
            << text.toStdString();
        TRVDocument again;
        LoadRTF(again, SaveRTF(d));
        EXPECT_EQ(again.PlainText(), text);
    }
    TRVDocument d;
    // The length 8 keeps the embedded NUL in the string; the round trip drops it and 0x01 and
    // keeps the tab.
    d.AddNL(QString::fromUtf16(u"a\u0001b\u0000c\td", 8), 0, 0);
    TRVDocument back;
    LoadRTF(back, SaveRTF(d));
    EXPECT_EQ(back.PlainText(), QStringLiteral("abc\td"));
}

TEST(RtfReader, MutatedDocumentsNeverCrash) {
    // Our own RTF with bytes changed, dropped and repeated at random (fixed
    // seed): each read either gives a document or raises ERtfError; the
    // sanitizers catch anything worse.
    TRVDocument full(PageStyles());
    FillMixedDocument(full);
    QImage picture(2, 2, QImage::Format_ARGB32);
    picture.fill(Qt::green);
    full.AddPictureEx("p", picture, 0);
    full.AddBreak();
    const QByteArray rtf = SaveRTF(full);
    const char alphabet[] = "{}\\'uc0123456789-abfqlrtpa;* \n";
    // A fixed seed makes every run mutate the same way, so a failure repeats.
    std::mt19937 random(1405);
    for (int round = 0; round < 1500; ++round) {
        QByteArray m = rtf;
        // One to eight edits per round: replace a byte with one from the alphabet, delete 1 to 20
        // bytes, or duplicate 1 to 20 bytes in place.
        const int edits = 1 + static_cast<int>(random() % 8);
        for (int e = 0; e < edits; ++e) {
            const qsizetype at = static_cast<qsizetype>(random() % static_cast<unsigned>(m.size()));
            switch (random() % 3) {
            // sizeof alphabet - 1 leaves out the terminating NUL.
            case 0: m[at] = alphabet[random() % (sizeof alphabet - 1)]; break;
            case 1: m.remove(at, 1 + static_cast<qsizetype>(random() % 20)); break;
            default: m.insert(at, m.mid(at, 1 + static_cast<qsizetype>(random() % 20))); break;
            }
            // An emptied buffer is reset to one brace, so the next position taken modulo m.size()
            // never divides by zero.
            if (m.isEmpty()) m = "{";
        }
        TRVDocument d(PageStyles());
        try {
            LoadRTF(d, m);
        } catch (const ERtfError&) {
        }
    }
}

TEST(RtfReader, RefusesWhatIsNotRtfAndSurvivesHostileInput) {
    QByteArray deep = "{\\rtf1 ";
    // 100000 opening braces after the header, for the case of nesting too deep.
    deep += QByteArray(100000, '{');
    struct Case {
        const char* Name;
        QByteArray Data;
        int64_t Cap;
    };
    const Case cases[] = {
        {"not RTF", "plain text", kMaxRtfBytes},
        {"empty", "", kMaxRtfBytes},
        {"nested too deep", deep, kMaxRtfBytes},
        {"over the cap", "{\\rtf1 " + QByteArray(200, 'x') + "}", 100},
    };
    for (const Case& c : cases) {
        TRVDocument d;
        // Each case must raise ERtfError; the last is 208 bytes against a cap of 100.
        EXPECT_THROW(LoadRTF(d, c.Data, c.Cap), ERtfError) << c.Name;
    }
    // Cut short anywhere, a document gives what it held so far.
    TRVDocument full(PageStyles());
    FillMixedDocument(full);
    const QByteArray rtf = SaveRTF(full);
    // Cuts at 5, 12, 19 and so on; each read must finish without throwing, with text at most one
    // character longer than the full document's.
    for (qsizetype cut = 5; cut < rtf.size(); cut += 7) {
        TRVDocument d;
        LoadRTF(d, rtf.left(cut));
        EXPECT_LE(d.PlainText().size(), full.PlainText().size() + 1) << cut;
    }
    // \bin lengths past the end, stray closing braces, bad hex.
    for (const char* odd : {R"({\rtf1{\pict\pngblip\bin999999 ab}})", "{\\rtf1 a}}}b", R"({\rtf1 \'zz\'4)"}) {
        TRVDocument d;
        EXPECT_NO_THROW(LoadRTF(d, QByteArray(odd))) << odd;
    }
}

TEST(Rtf, FilesRoundTripAndMissingFilesRaise) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TRVDocument out(PageStyles());
    FillMixedDocument(out);
    SaveRTFToFile(out, dir.filePath("a.rtf"));
    TRVDocument in;
    LoadRTFFromFile(in, dir.filePath("a.rtf"));
    EXPECT_EQ(in.PlainText(), out.PlainText());
    EXPECT_THROW(LoadRTFFromFile(in, dir.filePath("missing.rtf")), ERtfError);
    EXPECT_THROW(SaveRTFToFile(out, dir.filePath("no/such/folder/a.rtf")), ERtfError);
}

}  // namespace
}  // namespace ui
