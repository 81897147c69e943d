// Helpers of the table definition tests: stream images of definition lists,
// sample values and small definition builders.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/storage/VOZBase.h"
#include "tests/engine/foundation/StreamTestSupport.h"

namespace voz_test::tabledefs {

using namespace voz;

using Bytes = std::vector<uint8_t>;

// Writes the list into a fresh memory stream and copies the buffer from its first byte up to Size,
// so the result is exactly the image SaveToStream produced.
template <class L>
Bytes Save(const L& list) {
    TVOZMemoryStream s;
    list.SaveToStream(s);
    return Bytes(s.Buffer(), s.Buffer() + s.Size());
}

// Same as Save, but for a single definition rather than a list.
template <class D>
Bytes SaveDef(const D& def) {
    TVOZMemoryStream s;
    def.SaveToStream(s);
    return Bytes(s.Buffer(), s.Buffer() + s.Size());
}

// A stream holding b, positioned at its start.
struct StreamOf {
    explicit StreamOf(const Bytes& b) {
        // An empty image writes nothing, so the stream stays empty. The rewind after a write
        // matters: without it, LoadFromStream would start reading at the end.
        if (!b.empty()) s.Write(b.data(), static_cast<int32_t>(b.size()));
        s.SetPosition(0);
    }
    TVOZMemoryStream s;
};

template <class L>
void Load(L& list, const Bytes& b) {
    // The stream lives only for this call, and the list reads it from its first byte.
    StreamOf in(b);
    list.LoadFromStream(in.s);
}

// Each int is cut to its low byte, so 0x1FF is stored as 0xFF.
inline Bytes Hex(std::initializer_list<int> v) {
    Bytes b;
    for (int x : v) b.push_back(static_cast<uint8_t>(x));
    return b;
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
}

// Repeat(0xAB, 3) gives the three bytes AB AB AB.
inline Bytes Repeat(int value, size_t n) { return Bytes(n, static_cast<uint8_t>(value)); }

// Null flags and sizes are asserted, not just expected, so memcmp only runs on non-null data of
// equal length. Two nulls of the same type count as equal, whatever bytes they hold.
inline void ExpectSameValue(const TVOZVariant& a, const TVOZVariant& b) {
    EXPECT_EQ(a.DataType(), b.DataType());
    ASSERT_EQ(a.IsNull(), b.IsNull());
    if (a.IsNull()) return;
    ASSERT_EQ(a.DataSize(), b.DataSize());
    EXPECT_EQ(0, std::memcmp(a.pData(), b.pData(), static_cast<size_t>(a.DataSize())));
}

// A default value of the type: a text for the texts, a byte pattern of the
// type's size for the others.
inline void SetSampleDefault(TVOZVariant& v, TVOZBaseFieldType t) {
    if (IsStringFieldType(t) || IsBLOBFieldType(t)) {
        if (IsWideStringFieldType(t)) {
            v.SetDataAsWideString(u"\u0633\u0644\u0627\u0645");
        } else {
            std::string text = "abc";
            // The size counts the terminating zero, so "abc" is stored as 4 bytes.
            v.SetData(text.data(), static_cast<int32_t>(text.size() + 1), t, true);
        }
        return;
    }
    // Byte and var-byte types get 5 bytes; the others get their size in memory. Byte i holds
    // 0x11*(i+1), so n = 4 gives 11 22 33 44.
    const int32_t n = t == bftBytes || t == bftVarBytes ? 5 : GetDataSizeInMemory(t, 0);
    Bytes raw(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) raw[static_cast<size_t>(i)] = static_cast<uint8_t>(0x11 * (i + 1));
    v.SetData(raw.data(), n, t, true);
}

inline TVOZIndexDef* AddIndex(TVOZIndexDefs& defs, const std::string& name, int32_t id,
                       std::initializer_list<std::u16string> columns) {
    // The column count is set before the columns are fetched, so indexes 0 to n-1 exist. Column i
    // takes the i-th name, in list order.
    TVOZIndexDef* d = defs.AddCreated();
    d->SetName(name);
    d->SetObjectID(id);
    d->SetColumnCount(static_cast<int32_t>(columns.size()));
    int32_t i = 0;
    for (const std::u16string& c : columns) d->GetIndexColumn(i++)->SetFieldName(c);
    return d;
}


// The values are fixed (constraint N/7, table T/3, column F/5), so two saved images can be
// compared byte for byte.
inline TVOZConstraintDefNotNull* AddNotNullNTF(TVOZConstraintDefs& defs) {
    TVOZConstraintDefNotNull* c = defs.AddNotNull();
    c->SetName("N");
    c->SetObjectID(7);
    c->SetTableName("T");
    c->SetTableObjectID(3);
    c->SetColumnName("F");
    c->SetColumnObjectID(5);
    return c;
}

// Uses the same table T/3 and column F/5 as AddNotNullNTF. It returns its argument, so it can wrap
// the call that creates the constraint.
inline TVOZConstraintDefUnique* FillUnique(TVOZConstraintDefUnique* c) {
    c->SetName("U");
    c->SetObjectID(8);
    c->SetTableName("T");
    c->SetTableObjectID(3);
    c->SetIndexName("I");
    c->SetIndexObjectID(9);
    c->Columns.push_back({"F", 5});
    return c;
}


}  // namespace voz_test::tabledefs
