#include "platform/ui/dbaware/DBGrid.h"

#include <algorithm>

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>

#include "platform/ui/base/WrittenOrderDelegate.h"

namespace ui {

namespace {

// Paints the current row in the colour OnRowColor gives it instead of the
// style's highlight; other rows take their colour from the model as usual.
// A cell's text keeps kTextPadding pixels from the cell's sides beyond the
// style's own small margin, which left a right-aligned title touching the
// grid line: the cell (background, selection, focus) is drawn whole without
// its text, then the text alone in the narrower place, in the order it was
// written (TWrittenOrderDelegate).
class TDBGridDelegate : public TWrittenOrderDelegate {
public:
    static constexpr int kTextPadding = 4;
    using TWrittenOrderDelegate::TWrittenOrderDelegate;
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        QStyleOptionViewItem opt(Option);
        initStyleOption(&opt, Index);
        if (opt.state & QStyle::State_Selected) {
            const QVariant colour = Index.data(Qt::BackgroundRole);
            if (colour.isValid()) {
                Painter->fillRect(opt.rect, colour.value<QColor>());
                opt.state &= ~QStyle::State_Selected;
            }
        }
        const QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        QStyleOptionViewItem text(opt);
        opt.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, Painter, opt.widget);
        if (text.text.isEmpty()) return;
        text.rect.adjust(kTextPadding, 0, -kTextPadding, 0);
        text.backgroundBrush = Qt::NoBrush;
        text.features &= ~QStyleOptionViewItem::HasDecoration;
        text.features &= ~QStyleOptionViewItem::HasCheckIndicator;
        text.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
        // The selection's highlight is already under the text.
        if (text.state & QStyle::State_Selected) {
            text.palette.setBrush(QPalette::Highlight, Qt::NoBrush);
        }
        style->drawControl(QStyle::CE_ItemViewItem, &text, Painter, text.widget);
    }
};

}  // namespace

TDBGrid::TDBGrid(QWidget* Parent) : QTableView(Parent), FModel(new TDBGridModel(this)) {
    setLayoutDirection(Qt::RightToLeft);
    setModel(FModel);
    setItemDelegate(new TDBGridDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    verticalHeader()->hide();
    FModel->OnCurrentRowChanged = [this](int Row) { ShowCurrentRow(Row); };
    connect(FModel, &QAbstractItemModel::modelReset, this, [this] { ApplyWidths(); });
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& Current, const QModelIndex&) {
                if (FSyncing || !Current.isValid()) return;
                // The data set moves after the view is done with the click:
                // the move may read the rows again, which must not happen
                // inside the selection's own signal.
                const int row = Current.row();
                QMetaObject::invokeMethod(this, [this, row] { FModel->GotoRow(row); }, Qt::QueuedConnection);
            });
}

void TDBGrid::SetColumns(std::vector<TDBGridColumn> Value) { FModel->SetColumns(std::move(Value)); }

void TDBGrid::SetReadOnly(bool Value) {
    FModel->SetReadOnly(Value);
    setEditTriggers(Value ? QAbstractItemView::NoEditTriggers
                          : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                QAbstractItemView::AnyKeyPressed);
}

void TDBGrid::ShowCurrentRow(int Row) {
    FSyncing = true;
    if (Row < 0) {
        selectionModel()->clearSelection();
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    } else {
        const int column = std::max(currentIndex().column(), 0);
        const QModelIndex index = FModel->index(Row, column);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(index);
    }
    FSyncing = false;
}

void TDBGrid::ApplyWidths() {
    const std::vector<TDBGridColumn>& columns = FModel->ShownColumns();
    // A reset makes the header's sections anew, with the default mode.
    for (size_t i = 0; i < columns.size(); ++i) {
        const int section = static_cast<int>(i);
        if (columns[i].Fill) horizontalHeader()->setSectionResizeMode(section, QHeaderView::Stretch);
        else if (columns[i].Width >= 0) setColumnWidth(section, columns[i].Width);
    }
}

}  // namespace ui
