// Byte fields: fixed size, and variable size with a 16-bit length.
#include <algorithm>
#include <cstring>

#include "platform/db/DBConsts.h"
#include "platform/db/DBError.h"
#include "platform/db/FieldTypes.h"

namespace db {

// Fixed byte fields (ftBytes) and ftVarBytes share this class; ftVarBytes keeps a 2-byte length
// ahead of the bytes, so its DataSize runs past Size.
TBytesField::TBytesField(TFieldType DataType, int32_t Size) : TField(DataType, Size) {}

void TBytesField::CheckTypeSize(int32_t Value) const {
    // A size must be at least 1, and an ftVarBytes size must fit its 16-bit length prefix, so
    // 65536 or more is refused; fixed fields have no upper bound here.
    if (Value < 1 || (DataType() == ftVarBytes && Value > UINT16_MAX)) DatabaseError(SInvalidFieldSize, this);
}

std::vector<uint8_t> TBytesField::AsBytes() const {
    std::vector<uint8_t> buf;
    // A failed read, such as a null value, gives an empty vector.
    if (!ReadValue(buf)) return {};
    if (DataType() != ftVarBytes) return buf;
    uint16_t len;
    // The length prefix is copied as it lies in the buffer; for example, a stored 300 with Size 10
    // gives 10 bytes.
    std::memcpy(&len, buf.data(), 2);
    len = std::min<uint16_t>(len, static_cast<uint16_t>(Size()));  // a stored length never reads past the value
    return std::vector<uint8_t>(buf.begin() + 2, buf.begin() + 2 + len);
}

void TBytesField::SetAsBytes(const std::vector<uint8_t>& Value) {
    // The buffer starts zeroed, so a short value is padded with zero bytes, and anything past Size
    // is cut: 6 bytes into Size 4 keeps the first 4.
    std::vector<uint8_t> buf(static_cast<size_t>(DataSize()), 0);
    const size_t n = std::min(Value.size(), static_cast<size_t>(Size()));
    if (DataType() == ftVarBytes) {
        const uint16_t len = static_cast<uint16_t>(n);
        std::memcpy(buf.data(), &len, 2);
        if (n > 0) std::memcpy(buf.data() + 2, Value.data(), n);
    } else if (n > 0) {
        std::memcpy(buf.data(), Value.data(), n);
    }
    SetData(buf.data());
}

std::string TBytesField::AsString() const {
    // Each byte becomes one char as it is, embedded zeros included.
    const std::vector<uint8_t> b = AsBytes();
    return std::string(b.begin(), b.end());
}

void TBytesField::SetAsString(const std::string& Value) { SetAsBytes(std::vector<uint8_t>(Value.begin(), Value.end())); }

Variant TBytesField::AsVariant() const {
    if (IsNull()) return Variant::Null();
    return Variant(AsString());
}

void TBytesField::SetAsVariant(const Variant& V) {
    if (VarIsNull(V)) Clear();
    else SetAsString(VarToStr(V));
}

}  // namespace db
