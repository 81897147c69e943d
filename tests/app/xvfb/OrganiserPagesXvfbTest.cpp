// The phone book and to-do pages with a few rows, and the windows they
// open (contact editor, card and group list, reminder editor) as the
// program opens them, on a private Xvfb: each window centred on the
// screen; screenshots into the test's build folder, to be looked at (right
// to left, Persian shaped, grids readable).
#include <gtest/gtest.h>

#include "app/phonebook/PhonePage.h"
#include "app/phonebook/uPhoneWindows.h"
#include "app/todo/TodoPage.h"
#include "app/todo/uTodoIns.h"
#include "platform/db/DataSource.h"
#include "tests/app/support/EngineTables.h"
#include "tests/app/xvfb/WindowShots.h"
#include "tests/support/SqlRuntimeEnvironment.h"

namespace {

using apptest::Shoot;
using apptest::ShootModal;

TEST(OrganiserPagesXvfb, PhoneBookAndToDoPages) {
    apptest::TEngineTables tables;
    // Two groups exist, and the first two contacts belong to group 1 and group 2 respectively.
    tables.Create("tbGroup", {{"GroupID", db::ftInteger}, {"GTitle", db::ftWideString, 50}},
                  {{1, QString::fromUtf16(u"خانواده")}, {2, QString::fromUtf16(u"همکاران")}});
    // PersonID is auto-incremented, so each row gives 13 values for the 14 fields. The third row
    // leaves GroupID empty and has PType 1, while the other two have PType 0.
    tables.Create("tbPhoneBook",
                  {{"PersonID", db::ftAutoInc}, {"FName", db::ftWideString, 50}, {"LName", db::ftWideString, 50},
                   {"Tel1", db::ftWideString, 20}, {"Tel2", db::ftWideString, 20}, {"Dakheli", db::ftWideString, 10},
                   {"Mobile1", db::ftWideString, 20}, {"Mobile2", db::ftWideString, 20},
                   {"WebSite", db::ftWideString, 100}, {"Email", db::ftWideString, 100},
                   {"Address", db::ftWideString, 200}, {"GroupID", db::ftInteger}, {"PDesc", db::ftWideString, 200},
                   {"PType", db::ftInteger}},
                  {{QString::fromUtf16(u"علی"), QString::fromUtf16(u"کریمی"), "02188776655", {}, "12", "09121234567",
                    {}, "https://example.ir", "ali@example.ir", QString::fromUtf16(u"تهران، خیابان آزادی"), 1, {}, 0},
                   {QString::fromUtf16(u"مریم"), QString::fromUtf16(u"رضایی"), "05138445566", {}, {}, "09351112233",
                    {}, {}, {}, {}, 2, {}, 0},
                   {QString::fromUtf16(u"پشتیبانی"), QString::fromUtf16(u"شرکت نرم افزاری"), "02166554433", {}, "230",
                    {}, {}, {}, {}, {}, {}, {}, 1}});
    // This table has no auto-increment field, so each row gives all 14 values. Only the third row
    // fills DayNum and DayName.
    tables.Create("tbToDo",
                  {{"TTitle", db::ftWideString, 100}, {"TDate", db::ftWideString, 10}, {"TTime", db::ftWideString, 5},
                   {"WDate", db::ftWideString, 10}, {"WTime", db::ftWideString, 5}, {"TType", db::ftInteger},
                   {"TypeName", db::ftWideString, 20}, {"DayNum", db::ftInteger}, {"DayName", db::ftWideString, 20},
                   {"MonthDay", db::ftInteger}, {"TState", db::ftInteger}, {"ManageIns", db::ftInteger},
                   {"DoPlay", db::ftInteger}, {"PlayFile", db::ftWideString, 250}},
                  {{QString::fromUtf16(u"خرید نان"), "1403/01/05", "08:10", "1403/01/05", "09:00", 1,
                    QString::fromUtf16(u"یکبار"), {}, {}, {}, 1, 0, 0, {}},
                   {QString::fromUtf16(u"ورزش صبحگاهی"), "1403/01/01", "06:30", "1403/01/01", "06:30", 2,
                    QString::fromUtf16(u"روزانه"), {}, {}, {}, 0, 0, 0, {}},
                   {QString::fromUtf16(u"کلاس ریاضی"), "1403/01/03", "10:00", "1403/01/03", "07:50", 3,
                    QString::fromUtf16(u"هفتگی"), 2, QString::fromUtf16(u"دوشنبه"), {}, 1, 0, 0, {}}});
    // Each table gets its own data source. The phone page gets both its tables and both their
    // sources, while the to-do page gets one of each.
    db::TDataSource bookDS, groupDS, todoDS;
    app::TPhonePageData phone;
    phone.PhoneBook = &tables.Open("tbPhoneBook");
    phone.Group = &tables.Open("tbGroup");
    bookDS.SetDataSet(phone.PhoneBook);
    groupDS.SetDataSet(phone.Group);
    phone.PhoneBookDS = &bookDS;
    phone.GroupDS = &groupDS;

    app::TPhonePage page(phone);
    // The page is given a fixed size before the shot, since it has no parent to size it.
    page.resize(640, 360);
    Shoot(page, "phonebook_page");

    // The editor, the card and the group list, opened as the user does.
    phone.PhoneBook->First();
    // With the first contact current, the editor opens from the page's button. The card then opens
    // the way a user opens it, by double-clicking the grid.
    ShootModal<app::TfPhoneIns>([&] { page.AdvGlowButton2Click(); }, "phonebook_editor");
    ShootModal<app::TfPhoneView>([&] { page.DBGrid1DblClick(); }, "phonebook_card");
    // The group list opens from the contact editor's first toolbar button. A separate editor is
    // built over the same data only to press that button.
    app::TfPhoneIns groupsFrom(phone);
    ShootModal<app::TfGroup>([&] { groupsFrom.RzToolbarButton1->click(); }, "phonebook_groups");

    app::TTodoPageData todo;
    todo.ToDo = &tables.Open("tbToDo");
    todoDS.SetDataSet(todo.ToDo);
    todo.ToDoDS = &todoDS;
    app::TTodoPage todoPage(todo);
    todoPage.resize(640, 300);
    Shoot(todoPage, "todo_page");
    // The last to-do row becomes current before the button that opens the reminder editor is
    // pressed.
    todo.ToDo->Last();
    ShootModal<app::TfTodoIns>([&] { todoPage.AdvGlowButton5Click(); }, "todo_editor");
}

}  // namespace
