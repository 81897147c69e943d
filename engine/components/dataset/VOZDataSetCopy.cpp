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
#include "platform/rtl/SysUtils.h"

namespace voz {

namespace {

constexpr const char* CRLF = "\r\n";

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
    while (!SourceDataset.Eof()) {
        // Appended, not inserted: a destination that is not an engine table
        // keeps the source's order.
        DestinationDataset.Append();
        for (int32_t i = 0; i < defCount; ++i) {
            const std::string name = SourceDataset.FieldDefs()[i].Name();
            db::TField* from =
                SourceDataset.FieldCount() == defCount ? &SourceDataset.Fields()[i] : SourceDataset.FindField(name);
            if (!from) {
                const std::string text = rtl::FormatArgs(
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
                Log += rtl::FormatArgs(
                           "Error copying table \"%s\". Record #%d, field '%s' was copied with Null value due to "
                           "error: %s",
                           {table, n, from->FieldName(), CurrentErrorMessage()}) +
                       CRLF;
                Quietly([to] { to->Clear(); });
                if (!IgnoreErrors) {
                    Quietly([&] { DestinationDataset.Cancel(); });
                    throw;
                }
                result = false;
            }
        }
        try {
            DestinationDataset.Post();
        } catch (...) {
            Log += rtl::FormatArgs("Error copying table \"%s\". Record #%d was not imported due to error: %s",
                                   {table, n, CurrentErrorMessage()}) +
                   CRLF + CRLF;
            Quietly([&] { DestinationDataset.Cancel(); });
            if (!IgnoreErrors) throw;
            result = false;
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
                    Log += rtl::FormatArgs("Record #%d corrupted and skipped.", {n}) + CRLF;
                    ++n;
                }
            }
            if (!moved) break;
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
                break;
            }
        }
    }
    return result;
}

}  // namespace voz
