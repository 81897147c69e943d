/*
 * Drives a shown right-to-left TRichView with synthetic mouse clicks on its text and records each
 * OnJump call as an item and tag pair. The tests check which items act as links, that clicks
 * follow the text last formatted, and that an exception in the handler becomes a message box. The
 * last test checks the block formats BuildTextDocument produces and how ItemOfLink parses links.
 */
#include "platform/ui/richtext/RichView.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextDocument>

#include "platform/rtl/SysUtils.h"
#include "platform/ui/base/FakeMessages.h"
#include "platform/ui/richtext/RVTextLayout.h"
#include "tests/platform/ui/richtext/RtfTestSupport.h"

namespace ui {
namespace {

// Clicks the view where the text Needle is shown.
void ClickOn(TRichView& View, const QString& Needle) {
    QTextDocument* doc = View.document();
    const QTextCursor found = doc->find(Needle);
    ASSERT_FALSE(found.isNull()) << Needle.toStdString();
    QTextCursor at(doc);
    // One character past the start of the match, so the point lies inside the word rather than on
    // its edge with a neighbouring run.
    at.setPosition(found.selectionStart() + 1);
    const QPoint point = View.cursorRect(at).center();
    // Press with the left button held, then release with none held, sent to the viewport as a real
    // click would be.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, point, View.viewport()->mapToGlobal(point), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(View.viewport(), &e);
    }
}

class RichViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        FView = std::make_unique<TRichView>(nullptr, testing::PageStyles());
        FView->resize(500, 400);
        FView->setLayoutDirection(Qt::RightToLeft);
        // Shown so the layout has geometry for cursorRect.
        FView->show();
        FView->OnJump = [this](int item, int tag) { FJumps.push_back({item, tag}); };
    }
    std::unique_ptr<TRichView> FView;
    std::vector<std::pair<int, int>> FJumps;
};

TEST_F(RichViewTest, ClickOnALinkReportsItsItemAndTag) {
    TRichView& v = *FView;
    v.AddNL(QString::fromUtf8("عنوان"), 1, 1);
    v.AddNL(QString::fromUtf8(" - نوروز"), 5, 0, 101);     // item 1, a link
    v.AddNL(QString::fromUtf8(" - روز طبیعت"), 3, -1, 102);  // item 2, plain text with a tag
    v.AddNL(QString::fromUtf8(" - سیزده"), 5, -1, 103);     // item 3, a link
    v.Format();
    v.ScrollToTop();

    // Clicked in the order 3, 2, 1, so the expected list runs 3 then 1.
    ClickOn(v, QString::fromUtf8("سیزده"));
    ClickOn(v, QString::fromUtf8("طبیعت"));  // not a link: nothing
    ClickOn(v, QString::fromUtf8("نوروز"));
    EXPECT_EQ(FJumps, (std::vector<std::pair<int, int>>{{3, 103}, {1, 101}}));
}

TEST_F(RichViewTest, LinksAreThoseOnShowUntilTheNextFormat) {
    TRichView& v = *FView;
    v.AddNL("old", 5, 0, 7);
    v.Format();
    // Cleared and refilled without Format: the view still shows old, and a click on it reports
    // item 0 with tag 7.
    v.Clear();
    v.AddNL("new", 5, 0, 8);
    ClickOn(v, "old");
    v.Jump(5);  // no such item on show
    // After Format the new item is shown and reports its own tag 8.
    v.Format();
    ClickOn(v, "new");
    EXPECT_EQ(FJumps, (std::vector<std::pair<int, int>>{{0, 7}, {0, 8}}));
}

TEST_F(RichViewTest, AnErrorInTheJumpHandlerIsShownNotThrownIntoQt) {
    TFakeMessages messages;
    ScopedMessages scoped(messages);
    FView->OnJump = [](int, int) { throw rtl::Exception("no such occasion"); };
    FView->AddNL("link", 5, 0, 1);
    FView->Format();
    ClickOn(*FView, "link");
    ASSERT_EQ(messages.ShownBoxes().size(), 1u);
    // The exception's message becomes the box's text.
    EXPECT_EQ(messages.ShownBoxes()[0].Text, "no such occasion");
}

TEST(RVTextLayout, ParagraphsKeepDirectionAlignmentAndRules) {
    TRVDocument d(testing::PageStyles());
    d.AddNL(QString::fromUtf8("راست"), 0, 0);  // right-aligned, right-to-left
    d.AddBreak();
    d.AddNL("centre", 4, 1);
    d.AddNL("start", 4, 2);
    d.AddNL("two\nlines", 4, -1);
    const auto text = BuildTextDocument(d);
    // Five items give four blocks: the rule has its own block, and the item with paragraph -1
    // continues start's block, its \n turned into a line separator.
    ASSERT_EQ(text->blockCount(), 4);
    QTextBlock b = text->begin();
    EXPECT_EQ(b.blockFormat().layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(b.blockFormat().alignment(), Qt::AlignRight | Qt::AlignAbsolute);
    b = b.next();
    EXPECT_TRUE(b.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth));
    b = b.next();
    EXPECT_EQ(b.blockFormat().alignment(), Qt::AlignHCenter);
    b = b.next();
    EXPECT_EQ(b.blockFormat().layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(b.text(), QStringLiteral("starttwo") + QChar(QChar::LineSeparator) + "lines");
    // rvitem:12 gives 12, while another scheme or a negative number gives nothing.
    EXPECT_EQ(ItemOfLink(QUrl("rvitem:12")), 12);
    EXPECT_EQ(ItemOfLink(QUrl("http://x/12")), std::nullopt);
    EXPECT_EQ(ItemOfLink(QUrl("rvitem:-1")), std::nullopt);
}

}  // namespace
}  // namespace ui
