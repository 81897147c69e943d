/*
 * Lets the base delegate fill the style option, then replaces the text with InWrittenOrder's
 * result.
 */
#include "platform/ui/base/WrittenOrderDelegate.h"

#include "platform/ui/base/BidiText.h"

namespace ui {

void TWrittenOrderDelegate::initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const {
    QStyledItemDelegate::initStyleOption(Option, Index);
    Option->text = InWrittenOrder(Option->text);
}

}  // namespace ui
