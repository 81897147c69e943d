// TVOZTable::ExportToSQL: the table as an SQL script (structure, records).
#include <cerrno>

#include "engine/components/defs/VOZAdvDefs.h"
#include "engine/components/table/VOZSqlScript.h"
#include "engine/components/table/VOZTable.h"
#include "engine/foundation/VOZExcept.h"
#include "platform/db/BytesStream.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/UTF.h"

namespace voz {

namespace {

// Empty text writes nothing.
void Put(rtl::TStream& Stream, const std::string& Text) {
    if (!Text.empty()) Stream.WriteBuffer(Text.data(), static_cast<int64_t>(Text.size()));
}

// Appends to a file opened exclusively for the export.
class TScriptFileStream : public rtl::TStream {
public:
    // An empty name, or a nonzero code from creating the file, raises an error. That error carries
    // the code and the system's message for it.
    explicit TScriptFileStream(const std::string& FileName) : FFileName(FileName) {
        if (FileName.empty()) throw EVOZException(err::E30374);
        const int code = FFile.Create(FileName);
        if (code != 0) throw EVOZException::Fmt(err::E30361, rtl::UTF8Text{FileName}, code,
                                                rtl::UTF8Text{rtl::SysErrorMessage(code)});
    }
    void SetSize(int64_t) override {}
    int32_t Read(void*, int32_t) override { return 0; }
    // Each write goes to the running position. A failed file write reports 0 bytes written and
    // leaves the position where it was.
    int32_t Write(const void* Buffer, int32_t Count) override {
        if (FFile.Write(Buffer, Count, FPosition) != 0) return 0;
        FPosition += Count;
        return Count;
    }
    // Only appending is supported: a seek reports the current position and does not move it.
    int64_t Seek(int64_t, rtl::TSeekOrigin) override { return FPosition; }

private:
    std::string FFileName;
    rtl::File FFile;
    int64_t FPosition = 0;
};

}  // namespace

// The table must be inactive. It is opened for the export and closed on both the normal and the
// failing path, so it always ends inactive.
void TVOZTable::ExportToSQL(rtl::TStream& Stream) {
    CheckInactive();
    const std::string eol(SqlScriptLineEnd);
    Open();
    try {
        const TVOZExportToSqlOptions& options = FExportToSqlOptions;
        if (options.Structure) Put(Stream, SqlScriptStructure(FTableName, *FAdvFieldDefs, *FAdvIndexDefs, options));
        if (options.Data) {
            // Each value by its column's name, whatever order the fields
            // of the data set are in.
            const TVOZAdvFieldDefs& defs = *FAdvFieldDefs;
            std::vector<db::TField*> fields;
            // Fields are looked up once, by definition name, so fields[i] always matches defs[i].
            for (int32_t i = 0; i < defs.Count(); ++i) fields.push_back(&FieldByName(defs[i].Name()));
            const std::string head = SqlScriptInsertHead(FTableName, defs, options.FieldNamesInInserts);
            First();
            while (!Eof()) {
                std::string line = head;
                for (int32_t i = 0; i < defs.Count(); ++i) {
                    if (i > 0) line += ", ";
                    line += SqlScriptFieldValue(defs[i].DataType(), *fields[i]);
                }
                // One statement per record: the head, the values joined by ", ", then ");" and the
                // line end.
                Put(Stream, line + ");" + eol);
                Next();
            }
        }
        // A final line end closes the script, even when neither the structure nor the data was
        // written.
        Put(Stream, eol);
    } catch (...) {
        Close();
        throw;
    }
    Close();
}

void TVOZTable::ExportToSQL(const std::string& FileName) {
    CheckInactive();
    // Checked before the file is created, so an active table raises without leaving a new file
    // behind.
    TScriptFileStream stream(FileName);
    ExportToSQL(stream);
}

std::u16string TVOZTable::ExportToSQL() {
    db::TBytesStream stream;
    ExportToSQL(stream);
    const std::vector<uint8_t>& bytes = stream.Bytes();
    // The script's bytes are decoded as UTF-8 into the UTF-16 result.
    return rtl::UTF8ToUTF16(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace voz
