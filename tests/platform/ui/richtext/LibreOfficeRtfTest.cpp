// Our RTF against an independent reader and writer: LibreOffice (Writer,
// headless) converts what we write to plain text, and writes RTF of its own
// for us to read. Each conversion starts LibreOffice (seconds), so there
// are two, each in a private profile (tests/support/LibreOffice.h).
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/ui/richtext/Rtf.h"
#include "tests/platform/ui/richtext/RtfTestSupport.h"
#include "tests/support/LibreOffice.h"

namespace ui {
namespace {

// The fixture skips every test when no LibreOffice program is found and otherwise gives each test
// its own temporary directory.
class LibreOfficeRtf : public ::testing::Test {
protected:
    void SetUp() override {
        if (testsupport::LibreOffice::Program().isEmpty())
            GTEST_SKIP() << "LibreOffice is not installed (scripts/setup installs it)";
        ASSERT_TRUE(FDir.isValid());
    }

    // A file that cannot be opened is recorded as a failure and yields an empty array.
    QByteArray ReadAll(const QString& Path) {
        QFile f(Path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << Path.toStdString();
        return f.readAll();
    }

    // FDir is declared before Office, so it exists when Office is constructed from FDir.path(),
    // because members initialize in declaration order.
    QTemporaryDir FDir;
    testsupport::LibreOffice Office{FDir.path()};
};

TEST_F(LibreOfficeRtf, ReadsOurRtfWithTheTextIntact) {
    TRVDocument d(testing::PageStyles());
    testing::FillMixedDocument(d);
    d.AddBreak();
    // The added last line is right-to-left text with separators of its own, so the comparison
    // covers the end of the document as well.
    d.AddNL(QString::fromUtf8("پایان: ی ک ۱۲۳ ‌نیم‌فاصله"), 0, 0);
    const QString rtf = FDir.filePath(QStringLiteral("ours.rtf"));
    SaveRTFToFile(d, rtf);

    QString txt;
    ASSERT_TRUE(
        Office.Convert(rtf, QStringLiteral("txt:Text (encoded):UTF8"), FDir.filePath(QStringLiteral("txt")), txt));
    QString text = QString::fromUtf8(ReadAll(txt));
    // The output may begin with a byte-order mark and use CRLF; both are stripped so that lines
    // compare with PlainText's.
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(u'\n');
    while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    // The rule is an empty paragraph for a plain-text reader.
    QStringList expected = d.PlainText().split(u'\n');
    // PlainText gives no line for the rule, so an empty string goes in at index 4, where the rule
    // stands among the filled document's lines.
    expected.insert(4, QString());
    EXPECT_EQ(lines, expected) << text.toStdString();
}

TEST_F(LibreOfficeRtf, WeReadLibreOfficesRtfWithTheSameText) {
    // LibreOffice's own flat document format, so that the formatting is
    // exactly what we ask for.
    const QString fodt = FDir.filePath(QStringLiteral("theirs.fodt"));
    {
        QFile f(fodt);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The raw literal is written as is; P1 makes a right-to-left, end-aligned paragraph, P2 a
        // left-to-right one, T1 bold and T2 red.
        f.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
<office:automatic-styles>
<style:style style:name="P1" style:family="paragraph"><style:paragraph-properties fo:text-align="end" style:writing-mode="rl-tb"/></style:style>
<style:style style:name="P2" style:family="paragraph"><style:paragraph-properties fo:text-align="start" style:writing-mode="lr-tb"/></style:style>
<style:style style:name="T1" style:family="text"><style:text-properties fo:font-weight="bold" style:font-weight-asian="bold" style:font-weight-complex="bold"/></style:style>
<style:style style:name="T2" style:family="text"><style:text-properties fo:color="#ff0000"/></style:style>
</office:automatic-styles>
<office:body><office:text>
<text:p text:style-name="P1"><text:span text:style-name="T1">سرخط پررنگ</text:span> و <text:span text:style-name="T2">متن قرمز</text:span> با <text:span text:style-name="T2">Red</text:span> Latin و ۱۴۰۵</text:p>
<text:p text:style-name="P2">Plain Latin line, with {braces} and \back-slash</text:p>
<text:p text:style-name="P1">کاف ک و یای فارسی ی، نیم‌فاصله</text:p>
</office:text></office:body></office:document>)");
    }
    QString rtf;
    // Here LibreOffice writes RTF from its own document, and the path of the result goes into rtf.
    ASSERT_TRUE(Office.Convert(fodt, QStringLiteral("rtf"), FDir.filePath(QStringLiteral("rtf")), rtf));
    TRVDocument d;
    LoadRTFFromFile(d, rtf);
    QStringList lines = d.PlainText().split(u'\n');
    // Empty lines are dropped, so blank paragraphs either side may add do not affect the
    // comparison.
    lines.removeAll(QString());
    EXPECT_EQ(lines, QStringList({QString::fromUtf8("سرخط پررنگ و متن قرمز با Red Latin و ۱۴۰۵"),
                                  QStringLiteral("Plain Latin line, with {braces} and \\back-slash"),
                                  QString::fromUtf8("کاف ک و یای فارسی ی، نیم‌فاصله")}))
        << d.PlainText().toStdString();

    // Its formatting arrives too: the bold heading, the red run (LibreOffice
    // writes the colour of Latin runs only), the right-to-left paragraphs.
    bool sawBold = false, sawRed = false;
    // Only text items carry a text style. Each run found by its words is checked for bold, colour
    // or their absence.
    for (int i = 0; i < d.ItemCount(); ++i) {
        const TRVItem& item = d.Item(i);
        if (item.Kind != TRVItemKind::Text) continue;
        const TTextStyle& s = d.TextStyleOf(item);
        if (item.Text.contains(QString::fromUtf8("سرخط"))) {
            sawBold = true;
            EXPECT_TRUE(s.Bold);
        }
        if (item.Text.contains(QStringLiteral("Red"))) {
            sawRed = true;
            // The red run must not inherit the bold of the heading before it.
            EXPECT_EQ(s.Color, QColor(Qt::red));
            EXPECT_FALSE(s.Bold);
        }
        if (item.Text.contains(QStringLiteral("Plain Latin"))) {
            EXPECT_FALSE(s.Bold);
            EXPECT_EQ(s.Color, QColor(Qt::black));
        }
    }
    // Both flags guard against the checks being skipped when no item matched.
    EXPECT_TRUE(sawBold && sawRed);
    // Each paragraph is classed by its first item's text. Those styled P1 must read as
    // right-to-left and the P2 one as left-to-right.
    for (const auto& p : d.Paragraphs()) {
        const QString first = d.Item(p.FirstItem).Text;
        if (first.contains(QString::fromUtf8("سرخط")) || first.contains(QString::fromUtf8("کاف"))) {
            EXPECT_TRUE(d.ParaStyleOf(p.ParaNo).RightToLeft) << first.toStdString();
        }
        if (first.contains(QStringLiteral("Plain Latin"))) {
            EXPECT_FALSE(d.ParaStyleOf(p.ParaNo).RightToLeft);
        }
    }
}

}  // namespace
}  // namespace ui
