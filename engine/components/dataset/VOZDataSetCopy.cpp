// Copying every record of one data set into another: the table component's
// import, export, copy and restructure. Problems are collected in a log,
// one line each ending in CR LF; with IgnoreErrors the copy goes on past
// them, without it the first one ends the copy after its log line. The
// source is back on its record at the end in every case.
#include <algorithm>
#include <cmath>
#include <string>

#include "engine/components/dataset/VOZDataSet.h"
#include "engine/components/defs/VOZAdvDefs.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "platform/rtl/SysUtils.h"

namespace voz {

namespace {

constexpr const char* CRLF = "\r\n";

// The destination field of a source field in a restructure: the column of
// the new layout that carries the source column's object id; a column
// without one goes to the destination column of its name.
db::TField* RestructuredField(TVOZDataSet& Source, TVOZAdvFieldDefs& NewLayout, db::TField& SourceField,
                              TVOZDataSet& Destination) {
    if (const TVOZAdvFieldDef* def = Source.AdvFieldDefs().Find(SourceField.FieldName())) {
        for (int32_t j = 0; j < NewLayout.Count(); ++j)
            if (NewLayout[j].ObjectID() == def->ObjectID() && def->ObjectID() != -1)
                return j < Destination.FieldCount() ? &Destination.Fields()[j] : nullptr;
    }
    return Destination.FindField(SourceField.FieldName());
}

}  // namespace

bool TVOZDataSet::InternalCopyRecords(TVOZDataSet& SourceDataset, TVOZDataSet& DestinationDataset,
                                      std::string& Log, bool& Continue, bool IgnoreErrors, bool RestructuringTable,
                                      const TVOZCopyProgressEvent& ProgressEvent, int32_t MinProgress,
                                      int32_t MaxProgress) {
    bool result = true;
    SourceDataset.CheckBrowseMode();
    int64_t n = 1;
    try {
        SourceDataset.Refresh();
    } catch (...) {
        // A source that cannot be read again is copied as it stands.
    }
    const int64_t count = SourceDataset.RecordCount();
    const int64_t step = MaxProgress == MinProgress ? 1 : count / (MaxProgress - MinProgress) + 1;
    const int64_t every = std::max<int64_t>(1, std::min<int64_t>(step, 30));
    const std::string table = TableNameForMessages();
    db::TBookmark mark = SourceDataset.GetBookmark();
    auto backToMark = [&] {
        if (!mark.empty()) SourceDataset.GotoBookmark(mark);
        SourceDataset.FreeBookmark(mark);
    };
    try {
        SourceDataset.First();
        const db::TFieldDefs& defs = SourceDataset.FieldDefs();
        while (!SourceDataset.Eof()) {
            DestinationDataset.Insert();
            for (int32_t i = 0; i < defs.Count(); ++i) {
                db::TField* source = SourceDataset.FieldCount() == defs.Count()
                                         ? &SourceDataset.Fields()[i]
                                         : SourceDataset.FindField(defs[i].Name());
                if (!source) {
                    const std::string text = "Error copying table \"" + table + "\". Field '" + defs[i].Name() +
                                             "': its data type cannot be handled";
                    Log += text + CRLF;
                    if (!IgnoreErrors) throw EVOZException::Fmt(err::E10499, text);
                    result = false;
                    continue;
                }
                db::TField* destination =
                    RestructuringTable && SourceDataset.FRestructureFieldDefs->Count() > 0
                        ? RestructuredField(SourceDataset, *SourceDataset.FRestructureFieldDefs, *source,
                                            DestinationDataset)
                        : DestinationDataset.FindField(source->FieldName());
                if (!destination) continue;
                try {
                    AssignField(*source, *destination);
                } catch (const std::exception& e) {
                    Log += "Error copying table \"" + table + "\". Record #" + std::to_string(n) + ", field '" +
                           source->FieldName() + "' was copied with Null value due to error: " + e.what() + CRLF;
                    try {
                        destination->Clear();
                    } catch (...) {
                    }
                    if (!IgnoreErrors) throw;
                    result = false;
                }
            }
            try {
                DestinationDataset.Post();
            } catch (const std::exception& e) {
                Log += "Error copying table \"" + table + "\". Record #" + std::to_string(n) +
                       " was not imported due to error: " + e.what() + CRLF + CRLF;
                try {
                    DestinationDataset.Cancel();
                } catch (...) {
                }
                if (!IgnoreErrors) throw;
                result = false;
            }
            ++n;
            bool goesOn = true;
            try {
                SourceDataset.Next();
            } catch (...) {
                // Past a record that cannot be read: on to the next number
                // that can; the copy ends where none is left.
                goesOn = false;
                while (!goesOn && SourceDataset.RecordCount() > n) {
                    try {
                        SourceDataset.SetRecNo(n);
                        goesOn = true;
                    } catch (...) {
                        Log += "Record #" + std::to_string(n) + " corrupted and skipped." + CRLF;
                        ++n;
                    }
                }
            }
            if (!goesOn) break;
            if (ProgressEvent && (n - 2) % every == 0) {
                const int32_t progress =
                    MinProgress + (count > 0 ? static_cast<int32_t>(std::llround(
                                                   double(n - 1) * (MaxProgress - MinProgress) / double(count)))
                                             : 0);
                ProgressEvent(SourceDataset, progress, Continue);
                if (!Continue) {
                    Log += std::string("Terminated by User.") + CRLF;
                    result = false;
                    break;
                }
            }
        }
    } catch (...) {
        try {
            backToMark();
        } catch (...) {
        }
        throw;
    }
    backToMark();
    return result;
}

}  // namespace voz
