// AssignField: one data-set field's value into another's, across field
// types, for record copies, batch moves and INSERT ... SELECT.
#include <cstring>

#include "engine/foundation/VOZTypesRoutines.h"
#include "platform/db/BlobField.h"
#include "platform/db/Field.h"

namespace voz {

namespace {

bool IsBlobField(const db::TField& f) { return f.IsBlob(); }

// Graphic BLOB data may start with the framework's 8-byte header: a 16-bit
// 1, a 16-bit 0100 hexadecimal and a 32-bit length equal to the rest.
size_t GraphicHeaderSize(const std::vector<uint8_t>& b) {
    if (b.size() < 8) return 0;
    uint16_t one, kind;
    uint32_t length;
    std::memcpy(&one, b.data(), 2);
    std::memcpy(&kind, b.data() + 2, 2);
    std::memcpy(&length, b.data() + 4, 4);
    return one == 1 && kind == 0x0100 && length == b.size() - 8 ? 8 : 0;
}

std::vector<uint8_t> WideBytes(const std::u16string& s) {
    std::vector<uint8_t> b(s.size() * 2);
    if (!b.empty()) std::memcpy(b.data(), s.data(), b.size());
    return b;
}

}  // namespace

void AssignField(db::TField& SrcField, db::TField& DestField) {
    const db::TFieldType src = SrcField.DataType(), dest = DestField.DataType();
    if (src == db::ftVarBytes) {
        const db::Variant v = SrcField.AsVariant();
        if (!(DestField.AsVariant() == v)) DestField.SetAsVariant(v);
        return;
    }
    // Every other case: a NULL source clears the destination.
    if (SrcField.IsNull()) {
        DestField.Clear();
        return;
    }
    if (src == db::ftLargeint) {
        if (dest == db::ftLargeint) DestField.SetAsLargeInt(SrcField.AsLargeInt());
        else DestField.Assign(SrcField);
        return;
    }
    if (src == db::ftWideMemo) {
        DestField.SetAsWideString(SrcField.AsWideString());
        return;
    }
    if (IsBlobField(SrcField) && IsBlobField(DestField)) {
        if (dest == db::ftWideMemo) {
            DestField.SetAsString(SrcField.AsString());
            return;
        }
        const std::vector<uint8_t> bytes = SrcField.AsBytes();
        const size_t skip = GraphicHeaderSize(bytes);
        DestField.SetAsBytes(std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(skip), bytes.end()));
        return;
    }
    if (src == db::ftWideString && IsBlobField(DestField)) {
        DestField.SetAsBytes(WideBytes(SrcField.AsWideString()));
        return;
    }
    if (dest == db::ftWideString && IsBlobField(SrcField)) {
        const std::vector<uint8_t> bytes = SrcField.AsBytes();
        std::u16string text(bytes.size() / 2, u'\0');
        if (!text.empty()) std::memcpy(text.data(), bytes.data(), text.size() * 2);
        DestField.SetAsWideString(text);
        return;
    }
    if (dest == db::ftLargeint) {
        DestField.SetAsLargeInt(SrcField.AsInteger());
        return;
    }
    DestField.Assign(SrcField);
}

}  // namespace voz
