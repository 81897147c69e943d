// BLOB fields: values kept outside the record buffer and moved through the
// streams the data set opens (CreateBlobStream). A write stream starts from
// an empty value; closing a stream that changed the value marks the field
// Modified and signals a field change.
#pragma once

#include <memory>

#include "platform/db/Field.h"
#include "platform/rtl/Streams.h"

namespace db {

class TBlobField : public TField {
public:
    explicit TBlobField(TFieldType DataType = ftBlob) : TField(DataType) {}
    bool IsBlob() const override { return true; }
    TFieldType BlobType() const { return DataType(); }
    // Set when a stream changed the value in the current edit.
    bool Modified() const { return FModified; }
    void SetModified(bool Value) { FModified = Value; }
    int64_t BlobSize() const;

    void LoadFromStream(rtl::TStream& Stream);  // the whole stream from its start
    void SaveToStream(rtl::TStream& Stream) const;

    void Clear() override;
    Variant AsVariant() const override;
    void SetAsVariant(const Variant& V) override;
    std::string AsString() const override;  // the raw bytes
    void SetAsString(const std::string& Value) override;
    std::vector<uint8_t> AsBytes() const override;
    void SetAsBytes(const std::vector<uint8_t>& Value) override;

protected:
    bool OwnSettingsAsMade() const override { return !FModified; }
    void CheckTypeSize(int32_t Value) const override;
    std::unique_ptr<rtl::TStream> OpenStream(TBlobStreamMode Mode) const;
    void WriteAll(const void* Data, size_t Size);

private:
    bool FModified = false;
};

// 8-bit text (Windows-1256); ftMemo and ftFmtMemo.
class TMemoField : public TBlobField {
public:
    explicit TMemoField(TFieldType DataType = ftMemo) : TBlobField(DataType) {}
};

// UTF-16 text, stored as its little-endian code units.
class TWideMemoField : public TBlobField {
public:
    TWideMemoField() : TBlobField(ftWideMemo) {}
    Variant AsVariant() const override;
    std::u16string AsWideString() const override;
    void SetAsWideString(const std::u16string& Value) override;
    std::string AsString() const override;
    void SetAsString(const std::string& Value) override;
};

class TGraphicField : public TBlobField {
public:
    TGraphicField() : TBlobField(ftGraphic) {}
};

}  // namespace db
