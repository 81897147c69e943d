// A seed file: UTF-8 text, one record a line, fields split by one separator
// character (',' for the calendar data, a tab for the texts), a header line
// naming the columns. No quoting: a field never holds the separator, and a
// line with more or fewer fields than the header is an error, never guessed
// at. Every error names the file and the line, so that a bad seed stops the
// build loudly instead of shipping a database with a row missing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace gen::db {

class ESeedError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TSeedFile {
public:
    // Reads the whole file; raises ESeedError when it cannot be read, is
    // not UTF-8, has no header or has a line of the wrong width.
    TSeedFile(const std::filesystem::path& File, char Separator);

    int32_t Count() const { return static_cast<int32_t>(FRecords.size()); }

    // Field values of record Index (0-based, the header not counted), by
    // column name. Int and Double raise ESeedError on a text that is not
    // wholly a number; Text turns the two characters "\n" into a line break (CR LF).
    std::u16string Text(int32_t Index, const std::string& Column) const;
    const std::string& Raw(int32_t Index, const std::string& Column) const;
    int32_t Int(int32_t Index, const std::string& Column) const;
    double Double(int32_t Index, const std::string& Column) const;

    // "<file>:<line>: " for messages about record Index.
    std::string Where(int32_t Index) const;
    [[noreturn]] void Fail(int32_t Index, const std::string& Message) const;

private:
    size_t ColumnIndex(const std::string& Column) const;

    std::filesystem::path FFile;
    std::vector<std::string> FHeader;
    std::vector<std::vector<std::string>> FRecords;
    std::vector<int32_t> FLines;
};

}  // namespace gen::db
