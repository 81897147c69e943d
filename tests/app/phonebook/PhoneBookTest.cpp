// The phone book's search, photos and deletes on an engine database.
#include <gtest/gtest.h>

#include <stdexcept>

#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include "app/phonebook/PhoneContacts.h"
#include "app/phonebook/PhoneSearch.h"
#include "app/phonebook/PhoneTexts.h"
#include "platform/rtl/CodePage.h"
#include "tests/app/support/EngineTables.h"

namespace {

// Converts a UTF-16 literal to the Windows-1256 bytes that PhoneFilterText returns, so Persian
// expectations can be compared as std::string.
std::string Cp(const char16_t* Text) { return rtl::WideToCp1256(Text); }

// Single quotes are doubled and '%' is appended for a prefix match. Fields 0 to 3 select FName,
// LName, Tel1/Tel2 and Mobile1/Mobile2, while field 7 leaves only the group condition. A nonzero
// group adds "\r\nAnd GroupID = n", and each yeh or kaf becomes the one-character wildcard '_',
// e.g. "کریم" becomes "_ر_م%".
TEST(PhoneSearchTest, FilterTextQuotesTheTypedTextAndAddsTheGroup) {
    struct Case {
        QString Search;
        int Field;
        int32_t Group;
        std::string Filter;
    } cases[] = {
        {"", 1, 0, "LName Like '%'"},
        {"O'Brien", 0, 0, "FName Like 'O''Brien%'"},
        {"' or 1=1 --", 1, 0, "LName Like ''' or 1=1 --%'"},
        {"09", 3, 0, "(Mobile1 Like '09%')or (Mobile2 Like '09%')"},
        {"021", 2, 4, "(Tel1 Like '021%')or (Tel2 Like '021%')\r\nAnd GroupID = 4"},
        // yeh and kaf in either form stay open for the record filter
        {QString::fromUtf16(u"کریم"), 1, 0, Cp(u"LName Like '_ر_م%'")},
        {QString::fromUtf16(u"علي"), 0, 2, Cp(u"FName Like 'عل_%'\r\nAnd GroupID = 2")},
        {"x", 7, 2, "GroupID = 2"},
    };
    for (const Case& c : cases) EXPECT_EQ(app::PhoneFilterText(c.Search, c.Field, c.Group), c.Filter) << c.Filter;
}

class PhoneBookTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Two groups; four contacts cover an Arabic yeh, Persian kaf and yeh, an apostrophe, a
        // last name starting with '%', a null GroupID and one row with PType 1.
        Tables.Create("tbGroup", {{"GroupID", db::ftInteger}, {"GTitle", db::ftWideString, 50}},
                      {{1, QString::fromUtf16(u"خانواده")}, {2, QString::fromUtf16(u"همکاران")}});
        Tables.Create("tbPhoneBook",
                      {{"PersonID", db::ftAutoInc}, {"FName", db::ftWideString, 50}, {"LName", db::ftWideString, 50},
                       {"Tel1", db::ftWideString, 20}, {"Tel2", db::ftWideString, 20},
                       {"Mobile1", db::ftWideString, 20}, {"Mobile2", db::ftWideString, 20},
                       {"GroupID", db::ftInteger}, {"PType", db::ftInteger}},
                      {
                          // stored with the Arabic yeh
                          {QString::fromUtf16(u"علي"), QString::fromUtf16(u"رضايي"), "02188", {}, "09121", {}, 1, 0},
                          // stored with the Persian kaf and yeh
                          {QString::fromUtf16(u"مریم"), QString::fromUtf16(u"کریمی"), {}, "02177", {}, "09352", 2, 1},
                          {"Sean", "O'Brien", {}, {}, "0044", {}, {}, 0},
                          {"Per", "%Cent", {}, {}, {}, {}, 2, 0},
                      });
        // Both pointers refer to tables owned by Tables, which lives as long as the fixture.
        Book = &Tables.Open("tbPhoneBook");
        Groups = &Tables.Open("tbGroup");
    }

    // Applies the search to Book, then walks it from First to Eof, so the names come back in table
    // order.
    QStringList Found(const QString& Search, int Field, int32_t Group = 0) {
        app::ApplyPhoneSearch(*Book, Search, Field, Group);
        QStringList names;
        for (Book->First(); !Book->Eof(); Book->Next())
            names << QString::fromStdU16String(Book->FieldByName("LName").AsWideString());
        return names;
    }

    apptest::TEngineTables Tables;
    voz::TVOZTable* Book = nullptr;
    voz::TVOZTable* Groups = nullptr;
};

TEST_F(PhoneBookTest, SearchFindsByPrefixAcrossYehAndKafForms) {
    const QString rezaei = QString::fromUtf16(u"رضايي"), karimi = QString::fromUtf16(u"کریمی");
    EXPECT_EQ(Found("", 1).size(), 4);
    EXPECT_EQ(Found(QString::fromUtf16(u"رضای"), 1), QStringList{rezaei});  // Persian yeh typed
    EXPECT_EQ(Found(QString::fromUtf16(u"كريمي"), 1), QStringList{karimi});  // Arabic forms typed
    EXPECT_EQ(Found(QString::fromUtf16(u"مری"), 0), QStringList{karimi});
    EXPECT_EQ(Found("09", 3), (QStringList{rezaei, karimi}));
    EXPECT_EQ(Found("021", 2), (QStringList{rezaei, karimi}));
    // Group 2 keeps only the two rows stored with GroupID 2.
    EXPECT_EQ(Found("", 1, 2), (QStringList{karimi, "%Cent"}));
    EXPECT_EQ(Found("", 1, 0).size(), 4);  // the group removed again
    EXPECT_EQ(Found("O'B", 1), QStringList{"O'Brien"});
    // Only "%Cent" matches, so a typed '%' is not a wildcard.
    EXPECT_EQ(Found("%", 1), QStringList{"%Cent"});  // a typed % is that character
    EXPECT_TRUE(Found("' or 1=1 --", 1).isEmpty());
    // Quote-breaking input stays inside the quoted pattern and matches no row.
    EXPECT_TRUE(Found("x'); DROP TABLE tbPhoneBook; --", 0).isEmpty());
}

// A 400 by 300 picture resized to width 100 is stored as a 100 by 75 JPEG at
// Pic/PhoneBook/<id>.jpg under Tables.Home().
TEST_F(PhoneBookTest, PhotoIsShrunkToItsExactNameAndDeletedAfterItsRow) {
    QImage big(400, 300, QImage::Format_RGB32);
    big.fill(Qt::darkCyan);
    const QString chosen = Tables.Home() + "/chosen.png";
    ASSERT_TRUE(big.save(chosen));
    Book->First();
    const int32_t id = Book->FieldByName("PersonID").AsInteger();
    const QString target = app::PhonePhotoPath(id);
    EXPECT_EQ(target, Tables.Home() + "/Pic/PhoneBook/" + QString::number(id) + ".jpg");
    ASSERT_TRUE(app::ResizeJPG(chosen, target, 100));
    QImageReader stored(target);
    EXPECT_EQ(stored.format(), "jpeg");
    EXPECT_EQ(stored.size(), QSize(100, 75));
    // While the photo file exists, PhonePhotoToShow returns its path rather than the fallback
    // name.
    EXPECT_EQ(app::PhonePhotoToShow(id, "Pic\\Null.png"), target);

    app::DeleteContact(*Book);
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_EQ(Book->RecordCount(), 3);
    // Once the photo is gone the result is empty, not the fallback passed in.
    EXPECT_TRUE(app::PhonePhotoToShow(id, "Pic\\Null.png").isEmpty());
    // The cursor now stands on another row, which has no photo.
    app::DeleteContact(*Book);  // no photo: the row alone
    EXPECT_EQ(Book->RecordCount(), 2);

    // a delete the table refuses keeps the row and its photo
    const int32_t kept = Book->FieldByName("PersonID").AsInteger();
    ASSERT_TRUE(app::ResizeJPG(chosen, app::PhonePhotoPath(kept), 100));
    // When BeforeDelete throws, DeleteContact passes the exception on, and both the row and its
    // photo file survive.
    Book->BeforeDelete = [](db::TDataSet&) { throw std::runtime_error("locked"); };
    EXPECT_ANY_THROW(app::DeleteContact(*Book));
    EXPECT_EQ(Book->RecordCount(), 2);
    EXPECT_TRUE(QFileInfo::exists(app::PhonePhotoPath(kept)));
}

// The height is h * target / w, rounded half to even: 151 * 100 / 200 = 75.5 gives 76, and 153 *
// 100 / 200 = 76.5 also gives 76.
TEST(PhoneSizeTest, ScaledHeightRoundsHalvesToEven) {
    EXPECT_EQ(app::ScaledHeight(400, 300, 100), 75);
    EXPECT_EQ(app::ScaledHeight(200, 151, 100), 76);  // 75.5
    EXPECT_EQ(app::ScaledHeight(200, 153, 100), 76);  // 76.5
}

TEST_F(PhoneBookTest, ContactOfADeletedGroupShowsNoGroup) {
    Book->First();
    EXPECT_EQ(app::ContactGroupTitle(*Book, *Groups), QString::fromUtf16(u"خانواده"));
    // The first row has PType 0 and is not managed; the next row, with PType 1, is.
    EXPECT_FALSE(app::IsManagedContact(*Book));
    ASSERT_TRUE(Groups->Locate("GroupID", db::Variant(1), 0));
    Groups->Delete();
    // After group 1 is deleted, the title falls back to NoGroup.
    EXPECT_EQ(app::ContactGroupTitle(*Book, *Groups), app::phone::NoGroup);
    EXPECT_EQ(Book->FieldByName("GroupID").AsInteger(), 1);  // left as it was
    Book->Next();
    EXPECT_TRUE(app::IsManagedContact(*Book));
    Book->Next();
    // The third row has a null GroupID.
    EXPECT_EQ(app::ContactGroupTitle(*Book, *Groups), app::phone::NoGroup);  // no group at all
}

}  // namespace
