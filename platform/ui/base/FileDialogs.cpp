#include "platform/ui/base/FileDialogs.h"

#include "platform/ui/base/NumberTexts.h"
#include "platform/ui/base/PersianDigitsStyle.h"

#include <utility>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLineEdit>
#include <QPainter>
#include <QProxyStyle>
#include <QTreeView>

namespace ui {

namespace {

constexpr char kArranged[] = "kovenalArranged";
// The file model's columns: name, size, type, date modified.
constexpr int kSizeColumn = 1;
constexpr int kTypeColumn = 2;
constexpr int kDateColumn = 3;
// Room around a cell's text: the view's margins on both sides.
constexpr int kCellPadding = 16;

// The file list's texts, each isolated (the names the dialog hands back
// come from the file model's own roles, never from these texts), with the
// size, type and date columns written for a Persian reader.
class TFileListTexts final : public QIdentityProxyModel {
public:
    TFileListTexts(TFileDialogs::TDateText DateText, QObject* Parent)
        : QIdentityProxyModel(Parent), FDateText(std::move(DateText)) {}
    QVariant data(const QModelIndex& Index, int Role) const override {
        if (Role == Qt::DisplayRole)
            if (const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel())) {
                const QModelIndex source = mapToSource(Index);
                if (Index.column() == kTypeColumn) return IsolatedText(TypeText(files->fileInfo(source)));
                if (Index.column() == kSizeColumn)
                    return files->isDir(source) ? QString() : IsolatedText(SizeText(files->size(source)));
                if (Index.column() == kDateColumn && FDateText)
                    if (const QString text = FDateText(files->lastModified(source)); !text.isEmpty())
                        return IsolatedText(ShownDigits(text, Qt::RightToLeft));
            }
        QVariant value = QIdentityProxyModel::data(Index, Role);
        if (Role != Qt::DisplayRole || value.typeId() != QMetaType::QString) return value;
        return IsolatedText(value.toString());
    }

private:
    static QString TypeText(const QFileInfo& Info) {
        if (Info.isDir()) return QStringLiteral("پوشه");
        const QString extension = Info.suffix().toUpper();
        return extension.isEmpty() ? QStringLiteral("پرونده") : QStringLiteral("پرونده ") + extension;
    }

    TFileDialogs::TDateText FDateText;
};

// A widget's own texts are drawn in the direction of the painter, which
// the toolkit takes from the application (right to left), not from the
// widget: the folder box, left to right as a widget, still drew its path
// mirrored. This style draws the texts of the one widget it is set on in
// that widget's direction.
class TOwnDirectionStyle final : public QProxyStyle {
public:
    explicit TOwnDirectionStyle(QWidget& Owner) : FOwner(Owner) { setParent(&Owner); }
    void drawItemText(QPainter* Painter, const QRect& Rect, int Flags, const QPalette& Palette, bool Enabled,
                      const QString& Text, QPalette::ColorRole Role) const override {
        const Qt::LayoutDirection was = Painter->layoutDirection();
        Painter->setLayoutDirection(FOwner.layoutDirection());
        QProxyStyle::drawItemText(Painter, Rect, Flags, Palette, Enabled, Text, Role);
        Painter->setLayoutDirection(was);
    }

private:
    QWidget& FOwner;
};

}  // namespace

QString IsolatedText(const QString& Text) {
    if (Text.isEmpty()) return Text;
    return QChar(0x2068) + Text + QChar(0x2069);
}

TFileDialogs::TFileDialogs() { qApp->installEventFilter(this); }

TFileDialogs::~TFileDialogs() { qApp->removeEventFilter(this); }

QString TFileDialogs::StartFolder() const {
    if (!FLastFolder.isEmpty() && QFileInfo(FLastFolder).isDir()) return FLastFolder;
    return QDir::homePath();
}

void TFileDialogs::Arrange(QFileDialog& Dialog) {
    if (Dialog.property(kArranged).toBool()) return;
    Dialog.setProperty(kArranged, true);
    Dialog.setDirectory(StartFolder());
    for (const char* name : {"lookInCombo", "fileNameEdit"})
        if (QWidget* w = Dialog.findChild<QWidget*>(QLatin1String(name))) w->setLayoutDirection(Qt::LeftToRight);
    if (auto* folderBox = Dialog.findChild<QComboBox*>(QStringLiteral("lookInCombo")))
        folderBox->setStyle(new TOwnDirectionStyle(*folderBox));
    if (!Dialog.proxyModel()) Dialog.setProxyModel(new TFileListTexts(FDateText, &Dialog));
    // The size and type columns as wide as their texts, the date column as
    // wide as the program's date text: each would otherwise show cut in
    // the middle.
    auto* details = Dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (details)
        for (const int column : {kSizeColumn, kTypeColumn})
            details->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    if (FDateText && details) {
        const QString sample = IsolatedText(ShownDigits(FDateText(QDateTime::currentDateTime()), Qt::RightToLeft));
        const int wanted = details->fontMetrics().horizontalAdvance(sample) + kCellPadding;
        if (details->header()->sectionSize(kDateColumn) < wanted) details->header()->resizeSection(kDateColumn, wanted);
    }
    connect(&Dialog, &QFileDialog::accepted, this, [this, dialog = &Dialog] {
        const QStringList chosen = dialog->selectedFiles();
        if (!chosen.isEmpty()) FLastFolder = QFileInfo(chosen.front()).absolutePath();
    });
}

bool TFileDialogs::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::Show)
        if (auto* dialog = qobject_cast<QFileDialog*>(Watched)) Arrange(*dialog);
    return QObject::eventFilter(Watched, Event);
}

}  // namespace ui
