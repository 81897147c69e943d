// BLOB, memo, wide memo and graphic fields.
#include "platform/db/BlobField.h"

#include <cstring>

#include "platform/db/DBConsts.h"
#include "platform/db/DBError.h"
#include "platform/db/DataSet.h"
#include "platform/rtl/CodePage.h"

namespace db {

void TBlobField::CheckTypeSize(int32_t Value) const {
    // Only a negative size is refused; 0 is allowed, since a BLOB's value lies outside the record
    // buffer.
    if (Value < 0) DatabaseError(SInvalidFieldSize, this);
}

std::unique_ptr<rtl::TStream> TBlobField::OpenStream(TBlobStreamMode Mode) const {
    if (DataSet() == nullptr) DatabaseErrorFmt(SDataSetMissing, this, DisplayName());
    // The data set opens the stream and takes a non-const field, hence the cast; without a data
    // set the error names the field.
    return DataSet()->CreateBlobStream(const_cast<TBlobField*>(this), Mode);
}

int64_t TBlobField::BlobSize() const {
    std::unique_ptr<rtl::TStream> s = OpenStream(bmRead);
    // When no stream is opened, the size counts as 0.
    return s ? s->Size() : 0;
}

void TBlobField::WriteAll(const void* Data, size_t Size) {
    std::unique_ptr<rtl::TStream> s = OpenStream(bmWrite);
    // Opening a write stream already empties the value, so a write of 0 bytes leaves it empty.
    if (s && Size > 0) s->WriteBuffer(Data, static_cast<int64_t>(Size));
}

void TBlobField::LoadFromStream(rtl::TStream& Stream) {
    std::unique_ptr<rtl::TStream> s = OpenStream(bmWrite);
    // A count of 0 copies the whole source stream from its start.
    if (s) s->CopyFrom(Stream, 0);
}

void TBlobField::SaveToStream(rtl::TStream& Stream) const {
    std::unique_ptr<rtl::TStream> s = OpenStream(bmRead);
    if (s && s->Size() > 0) {
        // The stream is rewound before the copy; an empty value writes nothing into Stream.
        s->SetPosition(0);
        Stream.CopyFrom(*s, 0);
    }
}

// Opening a write stream and writing nothing empties the value.
void TBlobField::Clear() { WriteAll(nullptr, 0); }

std::vector<uint8_t> TBlobField::AsBytes() const {
    std::unique_ptr<rtl::TStream> s = OpenStream(bmRead);
    std::vector<uint8_t> bytes;
    if (!s) return bytes;
    // The buffer is sized to the whole value and read from position 0; an empty value skips the
    // read.
    bytes.resize(static_cast<size_t>(s->Size()));
    s->SetPosition(0);
    if (!bytes.empty()) s->ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    return bytes;
}

void TBlobField::SetAsBytes(const std::vector<uint8_t>& Value) { WriteAll(Value.data(), Value.size()); }

std::string TBlobField::AsString() const {
    const std::vector<uint8_t> b = AsBytes();
    return std::string(b.begin(), b.end());
}

void TBlobField::SetAsString(const std::string& Value) { WriteAll(Value.data(), Value.size()); }

Variant TBlobField::AsVariant() const {
    if (IsNull()) return Variant::Null();
    return Variant(AsString());
}

void TBlobField::SetAsVariant(const Variant& V) {
    if (VarIsNull(V)) Clear();
    else if (V.VarType() == rtl::varUString || V.VarType() == rtl::varOleStr) SetAsWideString(V.AsWideString());
    else SetAsString(VarToStr(V));
}

std::u16string TWideMemoField::AsWideString() const {
    const std::vector<uint8_t> b = AsBytes();
    // For example, a 5-byte value gives 2 code units.
    std::u16string s(b.size() / 2, u'\0');  // an odd last byte is no code unit
    if (!s.empty()) std::memcpy(s.data(), b.data(), s.size() * 2);
    return s;
}

// Each code unit takes 2 bytes, so the stored size is twice Value's length.
void TWideMemoField::SetAsWideString(const std::u16string& Value) { WriteAll(Value.data(), Value.size() * 2); }

// The text passes through code page 1256 both ways, in AsString and SetAsString.
std::string TWideMemoField::AsString() const { return rtl::WideToCp1256(AsWideString()); }

void TWideMemoField::SetAsString(const std::string& Value) { SetAsWideString(rtl::Cp1256ToWide(Value)); }

Variant TWideMemoField::AsVariant() const {
    if (IsNull()) return Variant::Null();
    // Unlike TBlobField, the variant holds the UTF-16 text rather than the 8-bit string.
    return Variant(AsWideString());
}

}  // namespace db
