/*
 * Checks the layout helpers against a program folder and SQLite data. Months map to four seasons,
 * and each season to a background file under the program folder; loading that file throws both
 * when it is absent and when it does not decode. The design table resolves colour names and $-hex
 * texts and collects one problem text per unreadable colour or missing row. LoadPicture leaves the
 * label's current pixmap in place when the stored bytes are no PNG or the ID has no row.
 */
#include <gtest/gtest.h>

#include <QLabel>

#include "app/layout/DesignRows.h"
#include "app/layout/MainLayout.h"
#include "platform/rtl/SysUtils.h"
#include "tests/app/support/ProgramFolder.h"
#include "tests/app/support/SqliteProgramData.h"

namespace {

// Three months per season: 1..3 give 1, 4..6 give 2, and so on. The out-of-range months 0 and 13
// land on seasons 1 and 4, the nearest ends.
TEST(SeasonBackground, ByMonth) {
    const struct {
        int Month;
        int Season;
    } cases[] = {{0, 1}, {1, 1}, {3, 1}, {4, 2}, {6, 2}, {7, 3}, {9, 3}, {10, 4}, {12, 4}, {13, 4}};
    apptest::TProgramFolder folder;
    for (const auto& c : cases) {
        EXPECT_EQ(app::SeasonOfMonth(c.Month), c.Season) << c.Month;
        EXPECT_EQ(app::BackgroundPath(c.Month), folder.Path() + QStringLiteral("/Pic/bg/M%1.png").arg(c.Season));
    }
    // Month 1 maps to season 1, so M1.png is the file looked for. It fails first because it is
    // absent, then because its bytes are not an image.
    EXPECT_THROW(app::LoadBackground(1), rtl::Exception) << "a missing file";
    folder.WriteFile("Pic\\bg\\M1.png", "not a picture");
    EXPECT_THROW(app::LoadBackground(1), rtl::Exception);
}

TEST(DesignRows, ColoursAndPictures) {
    apptest::TSqliteProgramData data;
    // One row each with a named colour, a $-hex colour and text that is neither.
    data.Insert("tbMainDesign", {1, 10, 20, 3, 4, 9, "Tahoma", "clNavy"});
    data.Insert("tbMainDesign", {2, 10, 20, 3, 4, 9, "Tahoma", "$000080FF"});
    data.Insert("tbMainDesign", {3, 10, 20, 3, 4, 9, "Tahoma", "navy blue"});
    app::TDesignTable table(data.RunDefult("Select * From tbMainDesign"));
    EXPECT_EQ(table.Color(*table.Locate(1)), QColor(0, 0, 0x80));
    // The hex text's low byte is red: "$000080FF" gives red FF, green 80, blue 00.
    EXPECT_EQ(table.Color(*table.Locate(2)), QColor(0xFF, 0x80, 0));
    // An unreadable colour yields an empty optional, and so does a missing ID. Both leave a
    // problem text, in the order the calls above met them.
    EXPECT_FALSE(table.Color(*table.Locate(3)));
    EXPECT_FALSE(table.Locate(4));
    ASSERT_EQ(table.Problems.size(), 2);
    EXPECT_EQ(table.Problems[0], app::BadColorText(3, "navy blue"));
    EXPECT_EQ(table.Problems[1], app::MissingRowText(4));

    // A picture that is no PNG keeps the control's.
    data.Insert("tbPic", {1, QByteArray("GIF89a")});
    data.Insert("tbPic", {2, apptest::TProgramFolder::Png(QSize(5, 5), Qt::red)});
    QLabel label;
    app::LoadPicture(data, 1, label);
    EXPECT_TRUE(label.pixmap().isNull());
    app::LoadPicture(data, 2, label);
    EXPECT_EQ(label.pixmap().size(), QSize(5, 5));
    // Order matters here. After a good picture, neither a bad picture (ID 1) nor an absent row (ID
    // 3) clears it, so the 5 by 5 pixmap survives both.
    app::LoadPicture(data, 1, label);
    app::LoadPicture(data, 3, label);
    EXPECT_EQ(label.pixmap().size(), QSize(5, 5));
}

}  // namespace
