// Shared pieces of the data-aware control tests: a contacts table and a
// groups table over the in-memory test data set, key presses sent as the
// window system would, and the message fake (no real box ever waits).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

#include "platform/ui/base/FakeMessages.h"
#include "tests/support/ArrayDataSet.h"

namespace ui::test {

using db::test::ArrayDataSet;

inline std::u16string U16(const QString& s) { return s.toStdU16String(); }
inline QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }

// Types Text into Widget one character at a time.
inline void TypeText(QWidget* Widget, const QString& Text) {
    for (const QChar c : Text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(Widget, &press);
    }
}

inline void PressKey(QWidget* Widget, Qt::Key Key) {
    QKeyEvent press(QEvent::KeyPress, Key, Qt::NoModifier);
    QApplication::sendEvent(Widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Key, Qt::NoModifier);
    QApplication::sendEvent(Widget, &release);
}

// Contacts (ID, first name, city as 8-bit text, group key, day of month,
// notes as a wide memo) and groups (GroupID, title); three contacts.
class DBAwareTest : public ::testing::Test {
protected:
    DBAwareTest() {
        people.SetName("People");
        people.Open();
        const char16_t* names[] = {u"علی", u"مریم", u"رضا"};
        for (int32_t i = 1; i <= 3; ++i)
            people.AppendRecord({db::Variant(i), db::Variant(std::u16string(names[i - 1])),
                                 db::Variant("C" + std::to_string(i)), db::Variant(int32_t{10 * (i % 2 + 1)}),
                                 db::Variant(int32_t{i * 5}), db::Variant(u"یادداشت " + std::u16string(1, u'0' + i))});
        people.First();
        peopleSource.SetDataSet(&people);

        groups.Open();
        groups.AppendRecord({db::Variant(int32_t{10}), db::Variant(std::u16string(u"خانواده"))});
        groups.AppendRecord({db::Variant(int32_t{20}), db::Variant(std::u16string(u"دوستان"))});
        groups.AppendRecord({db::Variant(int32_t{30}), db::Variant(std::u16string(u"همکاران"))});
        groups.First();
        groupSource.SetDataSet(&groups);
    }

    TFakeMessages messages;
    ScopedMessages scopedMessages{messages};
    ArrayDataSet people{{{"ID", db::ftInteger, 0, true},
                         {"FName", db::ftWideString, 20},
                         {"City", db::ftString, 10},
                         {"GroupID", db::ftInteger},
                         {"MonthDay", db::ftInteger},
                         {"Notes", db::ftWideMemo}}};
    db::TDataSource peopleSource;
    ArrayDataSet groups{{{"GroupID", db::ftInteger, 0, true}, {"GTitle", db::ftWideString, 30}}};
    db::TDataSource groupSource;
};

}  // namespace ui::test
