// Copying every record of one data set into another: the one record copy
// behind the table component's copy, import, export and restructure, and so
// behind the rebuild of a whole database file, which copies table by table.
// Either side may be any data set (an import reads a foreign one, an export
// writes one). Problems are collected in a log, one line each ending in
// CR LF; with IgnoreErrors the copy goes on past them and reports false,
// without it the first one ends the copy after its log line and is raised
// again. The source is back on its record at the end in every case.
#include <algorithm>
#include <cmath>
#include <string>

#include "engine/components/dataset/VOZDataSet.h"
#include "engine/components/defs/VOZAdvDefs.h"
#include "engine/foundation/VOZErrorScope.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/storage/VOZLocalEngine.h"
#include "platform/db/BlobField.h"
#include "platform/rtl/MessageArg.h"
#include "platform/rtl/SysUtils.h"

namespace voz {

namespace {

constexpr const char* CRLF = "\r\n";

// Records committed together where the destination holds a batch's changes
// back. Each commit of a disk table makes the file durable twice, which
// costs milliseconds on a disk, and writes again every page the records
// share (index pages, free-space maps): committed one by one, the records
// of a whole database take minutes to copy. A batch also ends once its
// BLOB values pass a few megabytes, which keeps the changes held in memory
// small.
constexpr int64_t RecordsPerCommit = 1024;
constexpr int64_t BlobBytesPerCommit = 8 << 20;

// The destination's cursor where the copy may commit in batches: an engine
// data set whose cursor holds a batch's changes back (VOZLocalCursor.h),
// filled from another engine data set, which can go back to a bookmark when
// a batch is copied again.
TVOZLocalCursor* BatchCursor(db::TDataSet& Source, db::TDataSet& Destination) {
    auto* from = dynamic_cast<TVOZDataSet*>(&Source);
    auto* to = dynamic_cast<TVOZDataSet*>(&Destination);
    if (!from || !to || from == to) return nullptr;
    auto* cursor = dynamic_cast<TVOZLocalCursor*>(to->Handle());
    return cursor && cursor->BatchDefersCommits() ? cursor : nullptr;
}

// The batch of a copy under way, and where it began.
//
// A post that fails inside a batch may leave part of its record among the
// batch's changes (the record stored, its index entry not), and nothing
// but the whole batch can be dropped. So the copy cancels the batch, goes
// back to the batch's first record and copies the records before the
// failed one again as a batch, then the failed one on its own, committed
// alone as outside a batch, where the engine undoes a failed change
// itself. A failed commit sends the whole batch's records one by one. The
// new table thus never keeps part of a record, loses no record copied
// before, and a failure costs one batch copied again.
class TCopyBatch {
public:
    explicit TCopyBatch(TVOZLocalCursor* Cursor) : FCursor(Cursor) {}
    // A batch left open by a failure that ends the copy goes.
    ~TCopyBatch() {
        if (FOpen) Quietly([this] { FCursor->CancelBatchUpdate(); });
    }
    TCopyBatch(const TCopyBatch&) = delete;
    TCopyBatch& operator=(const TCopyBatch&) = delete;

    bool Usable() const { return FCursor != nullptr; }
    bool Open() const { return FOpen; }
    // Whether the batch holds enough to be committed.
    bool Full() const { return FPosted >= RecordsPerCommit || FBlobBytes >= BlobBytesPerCommit; }

    void Begin(db::TBookmark Mark, int64_t N, std::size_t LogSize, bool Result, const TVOZCopyCounts& Counts) {
        Start = std::move(Mark);
        StartN = N;
        StartLog = LogSize;
        StartResult = Result;
        StartCounts = Counts;
        FPosted = 0;
        FBlobBytes = 0;
        FCursor->BeginBatchUpdate();
        FOpen = true;
    }
    void AddPosted() { ++FPosted; }
    void AddBlobBytes(int64_t Bytes) { FBlobBytes += Bytes; }
    // False when the commit failed; the batch is then cancelled.
    bool Commit() {
        try {
            FCursor->EndBatchUpdate();
        } catch (...) {
            Cancel();
            return false;
        }
        FOpen = false;
        return true;
    }
    // Raises when the batch cannot be dropped: the copy cannot go on then.
    void Cancel() {
        FCursor->CancelBatchUpdate();
        FOpen = false;
    }

    db::TBookmark Start;
    int64_t StartN = 0;
    std::size_t StartLog = 0;
    bool StartResult = true;
    TVOZCopyCounts StartCounts;

private:
    TVOZLocalCursor* FCursor;
    bool FOpen = false;
    int64_t FPosted = 0;
    int64_t FBlobBytes = 0;
};

}  // namespace

db::TField* TVOZDataSet::CopyDestinationField(db::TDataSet& Source, db::TDataSet& Destination,
                                              db::TField& SourceField, bool RestructuringTable) {
    auto* from = dynamic_cast<TVOZDataSet*>(&Source);
    if (RestructuringTable && from && dynamic_cast<TVOZDataSet*>(&Destination) &&
        from->FRestructureFieldDefs->Count() > 0) {
        // The column of the new layout that carries the source column's
        // object id keeps its values, under whatever name it has now; a
        // column left out of the new layout is dropped, and a new column
        // (object id -1) gets nothing even when it takes a dropped one's name.
        const TVOZAdvFieldDef* adv = from->AdvFieldDefs().Find(SourceField.FieldName());
        if (adv && adv->ObjectID() >= 0) {
            const TVOZAdvFieldDefs& layout = *from->FRestructureFieldDefs;
            for (int32_t i = 0; i < layout.Count(); ++i)
                if (layout[i].ObjectID() == adv->ObjectID()) return Destination.FindField(layout[i].Name());
            return nullptr;
        }
    }
    return Destination.FindField(SourceField.FieldName());
}

bool TVOZDataSet::InternalCopyRecords(db::TDataSet& SourceDataset, db::TDataSet& DestinationDataset,
                                      std::string& Log, bool& Continue, bool IgnoreErrors, bool RestructuringTable,
                                      const TVOZCopyProgressEvent& ProgressEvent, int32_t MinProgress,
                                      int32_t MaxProgress) {
    bool result = true;
    FCopyCounts = {};
    const std::string table = TableNameForMessages();
    SourceDataset.CheckBrowseMode();
    int64_t n = 1;
    // A source that cannot be read again is copied as it stands.
    Quietly([&] { SourceDataset.Refresh(); });
    const int64_t count = SourceDataset.RecordCount();
    const int64_t span = MaxProgress - MinProgress;
    const int64_t step = span == 0 ? 1 : count / span + 1;
    const int64_t every = std::max<int64_t>(1, std::min<int64_t>(step, 30));
    const db::TBookmark mark = SourceDataset.GetBookmark();
    struct TBack {
        db::TDataSet& Source;
        const db::TBookmark& Mark;
        ~TBack() {
            Quietly([this] {
                if (!Mark.empty()) Source.GotoBookmark(Mark);
            });
        }
    } back{SourceDataset, mark};
    SourceDataset.First();
    const int32_t defCount = SourceDataset.FieldDefs().Count();

    TCopyBatch batch(BatchCursor(SourceDataset, DestinationDataset));
    // The records numbered SoloFrom .. SoloTo are copied outside a batch.
    int64_t soloFrom = 0;
    int64_t soloTo = -1;
    // Drops the batch under way and goes back to its first record, the
    // copy as it stood then (log, result), to copy the batch's records
    // again, those numbered From .. To each on its own.
    auto rewind = [&](int64_t From, int64_t To) {
        if (batch.Open()) batch.Cancel();
        Log.resize(batch.StartLog);
        result = batch.StartResult;
        FCopyCounts = batch.StartCounts;
        n = batch.StartN;
        SourceDataset.GotoBookmark(batch.Start);
        soloFrom = From;
        soloTo = To;
    };
    // Commits the batch under way, whose last record is numbered Last;
    // false when the commit failed and the copy went back to the batch's
    // first record, to copy its records one by one.
    auto commit = [&](int64_t Last) {
        if (batch.Commit()) return true;
        rewind(batch.StartN, Last);
        return false;
    };
    bool atEnd = false;    // no record left that can be read
    bool stopped = false;  // by the progress handler
    for (;;) {
        if (stopped) {
            // A stopped copy keeps what it copied before the stop (its
            // caller drops it anyway), unless its last commit fails.
            if (batch.Open()) batch.Commit();
            break;
        }
        if (atEnd || SourceDataset.Eof()) {
            if (batch.Open() && !commit(n - 1)) {
                atEnd = false;
                continue;
            }
            break;
        }
        if (batch.Usable()) {
            const bool solo = n >= soloFrom && n <= soloTo;
            if (solo && batch.Open() && !commit(n - 1)) continue;
            if (!solo && !batch.Open()) batch.Begin(SourceDataset.GetBookmark(), n, Log.size(), result, FCopyCounts);
        }
        // Appended, not inserted: a destination that is not an engine table
        // keeps the source's order.
        DestinationDataset.Append();
        int64_t nulls = 0;  // values of this record stored as NULL
        for (int32_t i = 0; i < defCount; ++i) {
            const std::string name = SourceDataset.FieldDefs()[i].Name();
            db::TField* from =
                SourceDataset.FieldCount() == defCount ? &SourceDataset.Fields()[i] : SourceDataset.FindField(name);
            if (!from) {
                const std::string text = rtl::FormatMessageArgs(
                    "Cannot copy table \"%s\". Data type of field \"%s\" cannot be handled", {table, name});
                Log += text + CRLF;
                if (!IgnoreErrors) {
                    Quietly([&] { DestinationDataset.Cancel(); });
                    throw EVOZException(err::E10499.Code, text);
                }
                result = false;
                continue;
            }
            db::TField* to = CopyDestinationField(SourceDataset, DestinationDataset, *from, RestructuringTable);
            if (!to) continue;
            try {
                AssignField(*from, *to);
            } catch (...) {
                Log += rtl::FormatMessageArgs(
                           "Error copying table \"%s\". Record #%d, field '%s' was copied with Null value due to "
                           "error: %s",
                           {table, n, from->FieldName(), rtl::UTF8Text{CurrentErrorMessage()}}) +
                       CRLF;
                Quietly([to] { to->Clear(); });
                ++nulls;
                if (!IgnoreErrors) {
                    Quietly([&] { DestinationDataset.Cancel(); });
                    throw;
                }
                result = false;
            }
            if (batch.Open() && to->IsBlob())
                Quietly([&] { batch.AddBlobBytes(static_cast<db::TBlobField*>(to)->BlobSize()); });
        }
        try {
            DestinationDataset.Post();
        } catch (...) {
            Quietly([&] { DestinationDataset.Cancel(); });
            // In a batch the failed post may have left part of the record
            // among the batch's changes: the record goes again on its own.
            if (batch.Open() && IgnoreErrors) {
                rewind(n, n);
                continue;
            }
            Log += rtl::FormatMessageArgs("Error copying table \"%s\". Record #%d was not imported due to error: %s",
                                   {table, n, rtl::UTF8Text{CurrentErrorMessage()}}) +
                   CRLF + CRLF;
            if (!IgnoreErrors) throw;
            result = false;
            ++FCopyCounts.RowsNotCopied;
            nulls = 0;
        }
        // A record stored with values it lost is named once more as a
        // whole, so that the log counts records as the result does.
        if (nulls > 0) {
            ++FCopyCounts.RowsKeptInPart;
            FCopyCounts.ValuesStoredAsNull += nulls;
            Log += rtl::FormatMessageArgs("Error copying table \"%s\". Record #%d was kept in part: %d of its values "
                                   "were stored as Null",
                                   {table, n, nulls}) +
                   CRLF;
        }
        if (batch.Open()) {
            batch.AddPosted();
            if (batch.Full() && !commit(n)) continue;
        }
        ++n;
        try {
            SourceDataset.Next();
        } catch (...) {
            // A record that cannot be read is skipped; the copy goes on from
            // the next one that can, and ends where none is left.
            bool moved = false;
            while (!moved && SourceDataset.RecordCount() > n) {
                try {
                    SourceDataset.SetRecNo(n);
                    moved = true;
                } catch (...) {
                    Log += rtl::FormatMessageArgs("Record #%d corrupted and skipped.", {n}) + CRLF;
                    ++FCopyCounts.RowsNotCopied;
                    ++n;
                }
            }
            if (!moved) {
                atEnd = true;
                continue;
            }
        }
        if ((n - 2) % every == 0 && ProgressEvent) {
            const int32_t percent =
                count > 0 ? MinProgress + static_cast<int32_t>(std::lround(static_cast<double>(n - 1) *
                                                                            static_cast<double>(span) /
                                                                            static_cast<double>(count)))
                          : MaxProgress;
            ProgressEvent(SourceDataset, percent, Continue);
            if (!Continue) {
                Log += std::string("Terminated by User.") + CRLF;
                result = false;
                stopped = true;
            }
        }
    }
    return result;
}

}  // namespace voz
