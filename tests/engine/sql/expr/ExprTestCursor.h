// A cursor that only holds a record layout, for the expression nodes'
// tests: the nodes read its definitions and record buffers, and CLOB
// columns through the streams it opens over bytes the test sets.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/VOZCompression.h"
#include "engine/foundation/VOZVariant.h"
#include "engine/storage/VOZBaseEngine.h"

namespace voz_test {

using namespace voz;

class ExprTestCursor : public TVOZCursor {
public:
    // Appends a table field of the column type and declared size.
    TVOZFieldDef* AddField(const std::string& Name, TVOZAdvancedFieldType Type, int32_t Size = 0) {
        FFieldDefs = FOwnFields;
        TVOZFieldDef* def = FOwnFields->AddCreated();
        def->SetName(Name);
        def->SetFieldDefDataType(Type, Size);
        def->RecalcInternalSizes();
        return def;
    }
    // The documented record layout over the fields added; every field
    // visible in table order.
    void Layout() {
        FFieldDefs = FOwnFields;
        FOwnFields->RecalcFieldOffsets();
        const int32_t n = FFieldDefs->GetCount();
        FFieldValuesOffset = n > 0 ? FFieldDefs->GetDef(0)->MemoryOffset() : 0;
        FBookmarkOffset =
            n > 0 ? FFieldDefs->GetDef(n - 1)->MemoryOffset() + FFieldDefs->GetDef(n - 1)->MemoryDataSize() : 0;
        FRecordSize = FRecordBufferSize = FCalculatedFieldsOffset = FBookmarkOffset + BookmarkSize;
        FKeyOffset = FBookmarkOffset;
        FKeyBufferSize = FKeyOffset + KeyStateSize;
        auto visible = std::make_shared<TVOZFieldDefs>();
        for (int32_t i = 0; i < n; ++i) {
            TVOZFieldDef* v = visible->AddCreated();
            v->Assign(*FFieldDefs->GetDef(i));
            v->SetFieldNoReference(i);
        }
        FVisibleFieldDefs = std::move(visible);
    }
    // The cursor's index list as one of its own, to be filled in place.
    TVOZIndexDefs& OwnIndexDefs() {
        if (FIndexDefs != FOwnIndexes) FIndexDefs = FOwnIndexes;
        return *FOwnIndexes;
    }

    // The stamp of the table's definitions the cursor tells (0: it cannot
    // tell), set by a test that changes its definitions in place.
    uint64_t TableDefinitionsStamp() const override { return DefinitionsStamp; }
    uint64_t DefinitionsStamp = 0;

    void CreateTable(TVOZFieldDefs&, TVOZIndexDefs&, TVOZConstraintDefs&, bool) override {}
    void DeleteTable() override {}
    void EmptyTable() override {}
    void RenameTable(const std::string&) override {}
    void InternalInitFieldDefs() override { Layout(); }
    void OpenTableByFieldDefs(TVOZFieldDefs*, TVOZIndexDefs*, TVOZConstraintDefs*) override {}
    void CloseTable() override {}
    void LockTableData() override {}
    void UnlockTableData() override {}
    bool LockTable(TVOZLockType, int32_t, int32_t, bool) override { return true; }
    bool UnlockTable(TVOZLockType, bool) override { return true; }
    void AddIndex(TVOZIndexDef&) override {}
    void DeleteIndex(const std::string&) override {}
    void DeleteAllIndexes() override {}
    std::string FindOrCreateIndex(const std::vector<std::string>&, const std::vector<std::string>&,
                                  const std::vector<std::string>&, bool&) override {
        return {};
    }
    bool IndexExists(const std::vector<std::string>&, const std::vector<std::string>&,
                     const std::vector<std::string>&) override {
        return false;
    }
    void CopyFieldValue(int32_t, bool, int32_t, TVOZCursor*) override {}
    // Records the call and the first byte it found.
    void InternalInitRecord(uint8_t* RecordBuffer, bool InsertMode) override {
        initRecordCalls.push_back({RecordBuffer, InsertMode});
    }
    int64_t GetRecordCount() override { return 0; }
    TVOZGetRecordResult GetRecordBuffer(TVOZGetRecordMode) override { return grrEOF; }
    void SetRecNo(int64_t) override {}
    int64_t GetRecNo() override { return 0; }
    int32_t CompareRecordsOrder(const TVOZPageItemID&, const TVOZPageItemID&) override { return 0; }
    void InternalFirst() override {}
    void InternalLast() override {}
    void InternalInsert() override {}
    void InternalEdit() override {}
    void InternalCancel(bool) override {}
    void InternalPost(bool) override {}
    void InternalDelete() override {}
    bool IsRecordLocked() override { return false; }
    void ApplyDistinct(const std::vector<std::string>&, const std::vector<std::string>&,
                       const std::vector<std::string>&) override {}
    void ActivateFilters(const std::u16string&, bool, bool) override {}
    void DeactivateFilters() override {}
    bool Locate(const std::string&, const rtl::Variant&, bool, bool) override { return false; }
    bool FindKey(TVOZSearchCondition) override { return false; }
    bool IsAnyRecordMatchCondition(const std::string&, TVOZDataOperator, const TVOZVariant&) override {
        return false;
    }
    // Opens a memory stream over the bytes set for the visible field in
    // the current record buffer (BlobData, keyed by the buffer).
    TVOZStream* InternalCreateBlobStream(bool, bool, int32_t FieldNo, TVOZBLOBOpenMode, bool) override {
        auto it = BlobData.find({CurrentRecordBuffer(), FieldNo});
        if (it == BlobData.end()) return nullptr;
        auto stream = std::make_unique<TVOZMemoryStream>();
        if (!it->second.empty()) stream->Write(it->second.data(), static_cast<int32_t>(it->second.size()));
        FBLOBStreams.push_back(std::move(stream));
        ++OpenedBlobs;
        return FBLOBStreams.back().get();
    }
    void InternalCloseBLOB(int32_t) override {
        FBLOBStreams.clear();
        ++ClosedBlobs;
    }
    void ClearBLOBStreams(bool) override {}
    int64_t LastAutoincValue(int32_t) override { return 0; }
    void BeginBatchUpdate() override {}
    void EndBatchUpdate() override {}
    void CancelBatchUpdate() override {}
    bool CheckConstraints(bool) override { return true; }

    std::map<std::pair<const uint8_t*, int32_t>, std::string> BlobData;
    int OpenedBlobs = 0;
    int ClosedBlobs = 0;

    struct InitRecordCall {
        uint8_t* Buffer;
        bool InsertMode;
    };
    std::vector<InitRecordCall> initRecordCalls;

private:
    // The lists the fake fills in place; the cursor reads them through its
    // shared pointers to const.
    std::shared_ptr<TVOZFieldDefs> FOwnFields = std::make_shared<TVOZFieldDefs>();
    std::shared_ptr<TVOZIndexDefs> FOwnIndexes = std::make_shared<TVOZIndexDefs>();
};

}  // namespace voz_test
