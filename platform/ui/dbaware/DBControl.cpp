/*
 * Helpers convert field values to and from QString, and TFieldControl connects a field data link's
 * callbacks to the virtual hooks a widget subclass supplies. A data change from the link reaches
 * DataChange. It is preceded by FieldChanged only when the link's field pointer differs from the
 * one last shown, and it is followed by a read-only refresh. A user's edit goes through
 * BeginChange, which enters edit state and marks the link modified. The value is written back only
 * when the link calls UpdateData.
 */
#include "platform/ui/dbaware/DBControl.h"

#include <QWidget>

#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/rtl/CodePage.h"
#include "platform/ui/base/Application.h"

namespace ui {

QString FieldText(const db::TField* Field) {
    if (Field == nullptr || Field->IsNull()) return QString();
    return QString::fromStdU16String(Field->AsWideString());
}

void SetFieldText(db::TField& Field, const QString& Text) {
    switch (Field.DataType()) {
        // Text-type fields take even an empty text as an empty string, so clearing such a control
        // never makes the field NULL; any other type, such as a number, is cleared to NULL by an
        // empty text instead.
        case db::ftString: case db::ftFixedChar: case db::ftWideString: case db::ftFixedWideChar:
        case db::ftMemo: case db::ftFmtMemo: case db::ftWideMemo:
            Field.SetAsWideString(Text.toStdU16String());
            return;
        default:
            if (Text.isEmpty()) Field.Clear();
            else Field.SetAsWideString(Text.toStdU16String());
    }
}

QString FromCp1256(const std::string& Text) { return QString::fromStdU16String(rtl::Cp1256ToWide(Text)); }

TFieldControl::TFieldControl() {
    FDataLink.OnDataChange = [this] {
        // The pointer comparison means a plain record move skips FieldChanged, while a field that
        // comes or goes (nullptr after the data set closes) triggers it once.
        if (LShownField != FDataLink.Field()) {
            LShownField = FDataLink.Field();
            FieldChanged();
        }
        DataChange();
        RefreshReadOnly();
    };
    FDataLink.OnEditingChange = [this] { RefreshReadOnly(); };
    FDataLink.OnActiveChange = [this] { RefreshReadOnly(); };
    FDataLink.OnUpdateData = [this] { UpdateData(); };
    // A field that asks for the focus (a required field left empty) gets
    // its control focused; the window shows it when it is active.
    FDataLink.OnFocusControl = [this] {
        if (auto* w = dynamic_cast<QWidget*>(this); w != nullptr && w->isEnabled()) w->setFocus();
    };
}

TFieldControl::~TFieldControl() {
    // The widget part is gone: nothing may call back into it.
    FDataLink.OnDataChange = nullptr;
    FDataLink.OnEditingChange = nullptr;
    FDataLink.OnActiveChange = nullptr;
    FDataLink.OnUpdateData = nullptr;
    FDataLink.OnFocusControl = nullptr;
}

void TFieldControl::SetReadOnly(bool Value) {
    FDataLink.SetReadOnly(Value);
    RefreshReadOnly();
}

void TFieldControl::RefreshReadOnly() { ApplyReadOnly(!FDataLink.CanModify()); }

void TFieldControl::UpdateRecord() {
    Guarded([this] {
        if (FDataLink.IsModified()) FDataLink.UpdateRecord();
    });
}

bool TFieldControl::BeginChange(const std::function<void()>& Reapply) {
    bool refused = false;
    const bool ok = Guarded([this, &Reapply, &refused] {
        // Already editing: the widget still holds the user's text, so only the modified flag needs
        // setting.
        if (!FDataLink.Editing()) {
            if (!FDataLink.Edit()) {
                refused = true;
                return;
            }
            Reapply();
        }
        FDataLink.Modified();
    });
    if (!ok || refused) {
        // A thrown error and a refused Edit both end here: Reset shows the field's value again,
        // dropping the keystroke, and false tells the caller nothing is pending.
        FDataLink.Reset();
        return false;
    }
    return true;
}

}  // namespace ui
