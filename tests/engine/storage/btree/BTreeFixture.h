// Pieces the B-tree tests share: page images in memory standing for the
// file, a table of records for record keys, and a tree over a root page.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/VOZConst.h"
#include "../MemoryPages.h"
#include "engine/storage/VOZBTreePage.h"
#include "platform/rtl/Endian.h"

namespace voz_btree_test {

using namespace voz;
using Bytes = std::vector<uint8_t>;

constexpr int32_t Session = 1;

using MemoryPageManager = voztest::MemoryPages;

// A four-byte integer key in its stored form.
inline Bytes IntKey(int32_t v) {
    Bytes b(4);
    rtl::StoreI32(b.data(), v);
    return b;
}

// A record id in its stored form, as index entries hold it.
inline Bytes Stored(const TVOZPageItemID& Id) {
    Bytes b(TVOZPageItemID::StoredSize);
    Id.SaveTo(b.data());
    return b;
}

// A table of records kept in memory, read back by record id.
class RecordTable : public TVOZKeyRecordSource {
public:
    bool HasFieldManager() const override { return true; }
    const TVOZFieldDefs* GetFieldDefs() const override { return &Defs; }
    int32_t GetMemoryRecordBufferSize() const override { return Defs.GetMemoryRecordBufferSize(); }
    void GetRecordBuffer(int32_t, TVOZNavigationInfo& Info) override {
        auto it = Records.find(Info.RecordID);
        if (it == Records.end() || Info.GetRecordMode != grmCurrent) {
            Info.GetRecordResult = grrError;
            return;
        }
        std::memcpy(Info.RecordBuffer, it->second.data(), it->second.size());
        Info.GetRecordResult = grrOK;
    }

    void Add(const std::string& Name, TVOZBaseFieldType Type, int32_t Size = 0) {
        TVOZFieldDef* f = Defs.AddCreated();
        f->SetName(Name);
        f->SetFieldDefDataType(Type, Size);
        Defs.RecalcFieldOffsets();
    }
    // A record with every field NULL.
    Bytes NewRecord() const {
        Bytes r(static_cast<size_t>(Defs.GetMemoryRecordBufferSize()), 0);
        for (int32_t i = 0; i < Defs.Count(); ++i) SetNullFlag(true, i, r.data());
        return r;
    }
    void Set(Bytes& Record, int32_t FieldNo, const void* Value, size_t Size) const {
        const TVOZFieldDef* f = Defs.GetDef(FieldNo);
        ASSERT_LE(Size, static_cast<size_t>(f->MemoryDataSize()));
        std::memset(Record.data() + f->MemoryOffset(), 0, static_cast<size_t>(f->MemoryDataSize()));
        std::memcpy(Record.data() + f->MemoryOffset(), Value, Size);
        SetNullFlag(false, FieldNo, Record.data());
    }
    void SetInt(Bytes& Record, int32_t FieldNo, int32_t Value) const { Set(Record, FieldNo, &Value, sizeof Value); }
    void SetWide(Bytes& Record, int32_t FieldNo, const std::u16string& Value) const {
        Bytes b((Value.size() + 1) * 2, 0);
        for (size_t i = 0; i < Value.size(); ++i) rtl::StoreU16(b.data() + 2 * i, Value[i]);
        Set(Record, FieldNo, b.data(), b.size());
    }

    TVOZFieldDefs Defs;
    std::map<TVOZPageItemID, Bytes> Records;
};

struct Col {
    std::string Field;
    bool Descending = false;
    bool CaseInsensitive = false;
    int32_t MaxIndexedSize = 1000;
};

inline std::unique_ptr<TVOZIndexDef> MakeIndex(const std::vector<Col>& Cols) {
    auto def = std::make_unique<TVOZIndexDef>();
    def->SetColumnCount(static_cast<int32_t>(Cols.size()));
    for (size_t i = 0; i < Cols.size(); ++i) {
        TVOZIndexColumn* c = def->GetIndexColumn(static_cast<int32_t>(i));
        c->SetFieldName(std::u16string(Cols[i].Field.begin(), Cols[i].Field.end()));
        c->SetDescending(Cols[i].Descending);
        c->SetCaseInsensitive(Cols[i].CaseInsensitive);
        c->SetMaxIndexedSize(Cols[i].MaxIndexedSize);
    }
    return def;
}

// A tree whose root page number is fixed at creation. Every operation
// gets the root and puts it back, as the indexes do.
struct Tree {
    Tree(TVOZPageManager& pm, TVOZBTreeKeyRef& key) : owner(&pm, &key) {
        TVOZBTreePageHold root(owner);
        owner.AddIndexPage(Session, root.Ptr());
        root->InitAsRoot();
        root->SetIsDirty(true);
        rootNo = root->PageNo();
    }
    // A tree that exists already.
    Tree(TVOZPageManager& pm, TVOZBTreeKeyRef& key, int32_t RootNo) : owner(&pm, &key), rootNo(RootNo) {}
    // Runs f on a view of the root, put back on every way out.
    template <class F>
    auto WithRoot(F&& f) {
        TVOZBTreePageHold root(owner);
        owner.GetIndexPage(Session, rootNo, root.Ptr());
        return f(*root);
    }
    void Insert(const uint8_t* key, const uint8_t* ref) {
        WithRoot([&](TVOZBTreePage& r) {
            TVOZKeyPath path;
            r.InsertLeafEntry(Session, key, ref, path);
        });
    }
    bool Delete(const uint8_t* key, const uint8_t* ref) {
        return WithRoot([&](TVOZBTreePage& r) {
            TVOZKeyPath path;
            return r.DeleteLeafEntry(Session, key, ref, path);
        });
    }
    void Check() {
        WithRoot([&](TVOZBTreePage& r) {
            TVOZKeyPath path;
            r.CheckIntegrity(Session, path);
        });
    }
    // The references of all leaf entries along the level links, from the
    // first leaf to the right (Forward) or from the last one to the left.
    std::vector<Bytes> Walk(bool Forward) {
        TVOZKeyPath start;
        const bool any = WithRoot([&](TVOZBTreePage& r) {
            return Forward ? r.GetFirstPosition(Session, start) : r.GetLastPosition(Session, start);
        });
        std::vector<Bytes> refs;
        if (!any) return refs;
        TVOZBTreeLinkWalk walk;
        for (int32_t no = start.Items[static_cast<size_t>(start.Count - 1)].PageNo; no != -1;) {
            walk.Step(no);
            TVOZBTreePageHold leaf(owner);
            owner.GetIndexPage(Session, no, leaf.Ptr());
            EXPECT_TRUE(leaf->IsLeaf());
            EXPECT_GT(leaf->EntryCount(), 0) << "empty leaf " << no;
            const int32_t n = leaf->EntryCount(), size = leaf->ReferenceSize();
            for (int32_t i = 0; i < n; ++i) {
                const uint8_t* p = leaf->GetPReference(Forward ? i : n - 1 - i);
                refs.emplace_back(p, p + size);
            }
            no = Forward ? leaf->RightPageNo() : leaf->LeftPageNo();
        }
        return refs;
    }
    // Pages reachable from the root; every page but the root has entries.
    int32_t CountPages() { return CountFrom(rootNo, 0); }
    int32_t CountFrom(int32_t no, int level) {
        if (level > MaxKeyPathLevels) {
            ADD_FAILURE() << "tree too deep";
            return 0;
        }
        TVOZBTreePageHold page(owner);
        owner.GetIndexPage(Session, no, page.Ptr());
        if (no != rootNo) {
            EXPECT_GT(page->EntryCount(), 0) << "empty page " << no;
        }
        if (page->IsLeaf()) return 1;
        int32_t n = 1;
        for (int32_t i = 0; i < page->EntryCount(); ++i)
            n += CountFrom(page->NodeController().ChildPageNo(i), level + 1);
        return n;
    }
    int32_t Depth() {
        int32_t depth = 1;
        for (int32_t no = rootNo;; ++depth) {
            TVOZBTreePageHold page(owner);
            owner.GetIndexPage(Session, no, page.Ptr());
            if (page->IsLeaf()) return depth;
            no = page->NodeController().ChildPageNo(0);
        }
    }

    TVOZBTreePage owner;
    int32_t rootNo = -1;
};

}  // namespace voz_btree_test
