// The record copy between two data sets (see VOZCopyRecords.h).
#include "engine/components/table/VOZCopyRecords.h"

#include <algorithm>
#include <cmath>

#include "engine/components/defs/VOZAdvDefs.h"
#include "engine/components/table/VOZTableOps.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "platform/rtl/SysUtils.h"

namespace voz {

namespace {

// Ends every log line. A record that fails to post adds a blank line after its line.
constexpr const char* CRLF = "\r\n";

// The destination field of a source field: by column identity while
// restructuring two table components, else by name.
db::TField* DestinationField(db::TDataSet& Source, db::TDataSet& Destination, db::TField& SourceField,
                             bool RestructuringTable) {
    // Both sides must be table components to match columns by object identifier; otherwise the
    // destination field is looked up by name.
    auto* from = dynamic_cast<TVOZTable*>(&Source);
    auto* to = dynamic_cast<TVOZTable*>(&Destination);
    if (RestructuringTable && from && to) {
        const TVOZAdvFieldDef* adv = from->AdvFieldDefs().Find(SourceField.FieldName());
        // A column with a negative object identifier falls back to the lookup by name.
        if (adv && adv->ObjectID() >= 0) {
            TVOZAdvFieldDefs& target = from->RestructureFieldDefs();
            for (int32_t i = 0; i < target.Count(); ++i)
                if (target[i].ObjectID() == adv->ObjectID()) return Destination.FindField(target[i].Name());
            // The column was dropped.
            return nullptr;
        }
    }
    // The lookup by name, which returns null when no such field exists.
    return Destination.FindField(SourceField.FieldName());
}

}  // namespace

// Returns false when a problem was logged and passed over with IgnoreErrors, or when the progress
// handler stopped the copy.
bool CopyDataSetRecords(const std::string& TableName, db::TDataSet& Source, db::TDataSet& Destination,
                         std::string& Log, bool& Continue, bool IgnoreErrors, bool RestructuringTable,
                         const TVOZTable::TVOZProgressEvent& ProgressEvent, int32_t MinProgress,
                         int32_t MaxProgress) {
    bool result = true;
    Source.CheckBrowseMode();
    int64_t n = 1;
    // A failed refresh is ignored; the count below is taken either way.
    table_ops::Quietly([&] { Source.Refresh(); });
    const int64_t count = Source.RecordCount();
    const int64_t span = MaxProgress - MinProgress;
    // Progress is reported every `every` records, from 1 up to 30. For example, 1000 records over
    // a span of 50 give a step of 1000 / 50 + 1 = 21. 10000 records over 100 give 101, which is
    // capped at 30. A span of 0 reports after every record.
    const int64_t step = span == 0 ? 1 : count / span + 1;
    const int64_t every = std::max<int64_t>(1, std::min<int64_t>(step, 30));
    const db::TBookmark mark = Source.GetBookmark();
    // Returns the source to its saved record on any way out, with failures ignored.
    struct TBack {
        db::TDataSet& Source;
        const db::TBookmark& Mark;
        ~TBack() {
            table_ops::Quietly([this] {
                if (!Mark.empty()) Source.GotoBookmark(Mark);
            });
        }
    } back{Source, mark};
    Source.First();
    const int32_t defCount = Source.FieldDefs().Count();
    while (!Source.Eof()) {
        Destination.Append();
        for (int32_t i = 0; i < defCount; ++i) {
            const std::string name = Source.FieldDefs()[i].Name();
            // Fields are read by position when the field count equals the definition count, else
            // looked up by name.
            db::TField* from = Source.FieldCount() == defCount ? &Source.Fields()[i] : Source.FindField(name);
            if (!from) {
                const std::string text = rtl::FormatArgs("Cannot copy table \"%s\". Data type of field \"%s\" cannot be handled", {TableName, name});
                Log += text + CRLF;
                if (!IgnoreErrors) throw EVOZException(err::E10499.Code, text);
                result = false;
                continue;
            }
            db::TField* to = DestinationField(Source, Destination, *from, RestructuringTable);
            // A source field with no destination field is skipped without a log line.
            if (!to) continue;
            try {
                AssignField(*from, *to);
            } catch (...) {
                Log += rtl::FormatArgs(
                           "Error copying table \"%s\". Record #%d, field '%s' was copied with Null value due to "
                           "error: %s",
                           {TableName, n, from->FieldName(), table_ops::CurrentErrorMessage()}) +
                       CRLF;
                // Cleared, so the record can post with a null in that field.
                table_ops::Quietly([to] { to->Clear(); });
                if (!IgnoreErrors) {
                    // The pending record is dropped before the original failure is raised again.
                    table_ops::Quietly([&] { Destination.Cancel(); });
                    throw;
                }
                result = false;
            }
        }
        try {
            Destination.Post();
        } catch (...) {
            Log += rtl::FormatArgs("Error copying table \"%s\". Record #%d was not imported due to error: %s",
                               {TableName, n, table_ops::CurrentErrorMessage()}) +
                   CRLF + CRLF;
            table_ops::Quietly([&] { Destination.Cancel(); });
            if (!IgnoreErrors) throw;
            result = false;
        }
        ++n;
        // When the next record cannot be read, later record numbers are tried one by one, each
        // failure logged. The copy ends if none is left below RecordCount.
        try {
            Source.Next();
        } catch (...) {
            // A record that cannot be read is skipped; the copy goes on
            // from the next one that can.
            bool moved = false;
            while (!moved && Source.RecordCount() > n) {
                try {
                    Source.SetRecNo(n);
                    moved = true;
                } catch (...) {
                    Log += rtl::FormatArgs("Record #%d corrupted and skipped.", {n}) + CRLF;
                    ++n;
                }
            }
            if (!moved) break;
        }
        // n has already moved past the stored record, so n - 2 is its zero-based position. With
        // every 21, reports come after records 1, 22, 43 and so on. After record 1000 of 1000,
        // with a range of 0 to 50, the report is round(1000 × 50 / 1000) = 50.
        if ((n - 2) % every == 0 && ProgressEvent) {
            const int32_t percent =
                count > 0 ? MinProgress + static_cast<int32_t>(std::lround(static_cast<double>(n - 1) *
                                                                            static_cast<double>(span) /
                                                                            static_cast<double>(count)))
                          : MaxProgress;
            ProgressEvent(Source, percent, Continue);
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
