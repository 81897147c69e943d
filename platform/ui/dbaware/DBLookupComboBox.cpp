/*
 * Fills a combo box from the list source's records and keeps its selected entry in step with
 * either a data field or the list's current record. ReadList rebuilds the texts and the parallel
 * FKeys vector whenever a property setter or a whole-set notification asks for it. ShowCurrent and
 * Show position the box, and Choose acts on a user's pick. DataChange, UpdateData and
 * focusOutEvent tie the box into its field control's edit cycle.
 */
#include "platform/ui/dbaware/DBLookupComboBox.h"

#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/ui/base/Application.h"
#include "platform/ui/dbaware/DBLinks.h"

namespace ui {

TDBLookupComboBox::TDBLookupComboBox(QWidget* Parent)
    : QComboBox(Parent), FListLink(std::make_unique<TCallbackDataLink>()) {
    setLayoutDirection(Qt::RightToLeft);
    // Whole-set changes rebuild the list, while a scroll only moves the selection, since the
    // records listed stay the same.
    FListLink->OnActiveChanged = [this] { ReadList(); };
    FListLink->OnDataSetChanged = [this] { ReadList(); };
    FListLink->OnLayoutChanged = [this] { ReadList(); };
    FListLink->OnDataSetScrolled = [this](int32_t) { ShowCurrent(); };
    // Entries picked while the code itself is filling or positioning the box (FShowing set) are
    // not acted on.
    connect(this, &QComboBox::activated, this, [this](int Index) {
        if (!FShowing) Choose(Index);
    });
    RefreshReadOnly();
}

TDBLookupComboBox::~TDBLookupComboBox() = default;

db::TDataSource* TDBLookupComboBox::ListSource() const { return FListLink->DataSource(); }

void TDBLookupComboBox::SetListSource(db::TDataSource* Value) {
    FListLink->SetDataSource(Value);
    ReadList();
}

void TDBLookupComboBox::SetKeyField(std::string Value) {
    FKeyField = std::move(Value);
    ReadList();
}

void TDBLookupComboBox::SetListField(std::string Value) {
    FListField = std::move(Value);
    ReadList();
}

void TDBLookupComboBox::ReadList() {
    // A choice not yet written stays chosen in the new list (refilling the
    // box would select its first entry).
    const bool pending = IsModified();
    const db::Variant chosen = pending ? KeyValue() : db::Variant::Null();
    std::vector<db::Variant> keys;
    QStringList texts;
    db::TDataSet* ds = FListLink->Active() ? FListLink->DataSet() : nullptr;
    db::TField* key = ds == nullptr ? nullptr : ds->FindField(FKeyField);
    // With no ListField the key's own text is shown; if either field is not found, for example a
    // misspelt KeyField, the list stays empty.
    db::TField* shown = ds == nullptr ? nullptr : ds->FindField(FListField.empty() ? FKeyField : FListField);
    if (key != nullptr && shown != nullptr) {
        Guarded([&] {
            ds->ForEachRecord([&](const db::TBookmark&) {
                keys.push_back(key->AsVariant());
                texts.push_back(FieldText(shown));
                return true;
            });
        });
    }
    FShowing = true;
    clear();
    addItems(texts);
    FShowing = false;
    // FKeys[i] is the key of item i, since both were pushed together for each record.
    FKeys = std::move(keys);
    if (pending) Show(IndexOfKey(chosen));
    else ShowCurrent();
    RefreshReadOnly();
}

int TDBLookupComboBox::IndexOfKey(const db::Variant& Key) const {
    // This is a linear search: with duplicate keys the first entry wins, and a NULL key matches
    // nothing.
    if (db::VarIsNull(Key)) return -1;
    for (size_t i = 0; i < FKeys.size(); ++i)
        if (db::VarSameValue(FKeys[i], Key)) return static_cast<int>(i);
    return -1;
}

db::Variant TDBLookupComboBox::KeyValue() const {
    const int i = currentIndex();
    return i < 0 || i >= static_cast<int>(FKeys.size()) ? db::Variant::Null() : FKeys[static_cast<size_t>(i)];
}

void TDBLookupComboBox::Show(int Index) {
    FShowing = true;
    setCurrentIndex(Index);
    FShowing = false;
}

void TDBLookupComboBox::ShowCurrent() {
    if (HasDataField()) {
        db::TField* f = Field();
        Show(f == nullptr ? -1 : IndexOfKey(f->AsVariant()));
        return;
    }
    db::TDataSet* ds = FListLink->Active() ? FListLink->DataSet() : nullptr;
    // Without a data field the box shows the list's current record; an empty or inactive list
    // clears the selection (-1).
    db::TField* key = ds == nullptr || ds->IsEmpty() ? nullptr : ds->FindField(FKeyField);
    Show(key == nullptr ? -1 : IndexOfKey(key->AsVariant()));
}

void TDBLookupComboBox::Choose(int Index) {
    if (Index < 0 || Index >= static_cast<int>(FKeys.size())) return;
    if (HasDataField()) {
        // With a data field a pick is only shown through BeginChange; the field itself receives
        // the key in UpdateData.
        BeginChange([this, Index] { Show(Index); });
        return;
    }
    const db::Variant key = FKeys[static_cast<size_t>(Index)];
    Guarded([&] {
        db::TDataSet* ds = FListLink->DataSet();
        if (ds != nullptr && ds->Active()) ds->Locate(FKeyField, key, 0);
    });
    // This re-reads the list's current record instead of trusting Index, so the box shows wherever
    // the data set actually ended up after Locate.
    ShowCurrent();
}

void TDBLookupComboBox::DataChange() { ShowCurrent(); }

// A selection outside FKeys, such as -1 for none, writes NULL into the field.
void TDBLookupComboBox::UpdateData() { Field()->SetAsVariant(KeyValue()); }

void TDBLookupComboBox::ApplyReadOnly(bool Value) {
    // Without a data field the box only moves the list: never read-only.
    setEnabled(HasDataField() ? !Value : FListLink->Active());
}

void TDBLookupComboBox::focusOutEvent(QFocusEvent* Event) {
    // The pending choice is written before the base class handles the focus loss.
    UpdateRecord();
    QComboBox::focusOutEvent(Event);
}

}  // namespace ui
