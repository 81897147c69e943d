// Field values in the components' representation: the cursor maps a
// visible field to its table field and leaves the conversion to the field
// manager's routines.
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/core/VOZRecordBuffer.h"
#include "engine/storage/cursor/VOZCursor.h"

namespace voz {

bool TVOZCursor::GetFieldData(int32_t FieldNo, void* Buffer, const uint8_t* RecordBuffer) {
    const int32_t count = FVisibleFieldDefs->GetCount();
    if (FieldNo < 0 || FieldNo >= count) throw EVOZException::Fmt(err::E10005, FieldNo, count);
    return voz::GetFieldData(FVisibleFieldDefs->GetDef(FieldNo)->FieldNoReference(), *FFieldDefs, Buffer,
                             RecordBuffer);
}

void TVOZCursor::SetFieldData(int32_t FieldNo, const void* Buffer, uint8_t* RecordBuffer) {
    const int32_t count = FVisibleFieldDefs->GetCount();
    if (FieldNo < 0 || FieldNo >= count) throw EVOZException::Fmt(err::E10006, FieldNo, count);
    voz::SetFieldData(FVisibleFieldDefs->GetDef(FieldNo)->FieldNoReference(), *FFieldDefs, Buffer, RecordBuffer);
}

}  // namespace voz
