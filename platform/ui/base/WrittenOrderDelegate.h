// The item delegate of a right-to-left list or grid that shows values from
// outside the program's own texts (records, feed titles).
//
// Each item's text goes through InWrittenOrder (BidiText.h): a text without
// a right-to-left letter is laid out left to right, so a phone number typed
// with spaces or a Latin title with a bracket reads as it was written; the
// view itself lays every item out right to left.
#pragma once

#include <QStyledItemDelegate>

namespace ui {

class TWrittenOrderDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const override;
};

}  // namespace ui
