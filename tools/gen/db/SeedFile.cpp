/*
 * Loads a delimited UTF-8 seed file whole in the constructor, then answers typed reads by record
 * and column name. The constructor strips CR line ends and a leading byte-order mark and rejects
 * undecodable or blank lines. It takes the first line as the header and keeps every later line as
 * a record of the same width, remembering its line number. Every failure, during loading or in a
 * later read, throws ESeedError with the file name and, for records, the line. Fields are split on
 * the bare separator, with no quoting.
 */
#include "tools/gen/db/SeedFile.h"

#include <charconv>
#include <fstream>
#include <sstream>

#include <QString>

namespace gen::db {

namespace {

// Keeps empty fields: "a,,b" gives {"a", "", "b"}, and a trailing separator gives a final empty
// field.
std::vector<std::string> Split(const std::string& Line, char Separator) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t at = Line.find(Separator, start);
        out.push_back(Line.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return out;
        start = at + 1;
    }
}

// Decoding and re-encoding must give back the same bytes with no replacement character, so a
// literal U+FFFD in the text also fails.
bool ValidUtf8(const std::string& Text) {
    const QString decoded = QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size()));
    return decoded.toUtf8() == QByteArray(Text.data(), static_cast<qsizetype>(Text.size())) &&
           !decoded.contains(QChar::ReplacementCharacter);
}

}  // namespace

TSeedFile::TSeedFile(const std::filesystem::path& File, char Separator) : FFile(File) {
    std::ifstream in(File, std::ios::binary);
    if (!in) throw ESeedError(File.string() + ": cannot be read");
    std::string line;
    int32_t number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        if (!ValidUtf8(line)) throw ESeedError(File.string() + ":" + std::to_string(number) + ": not UTF-8 text");
        if (line.empty()) {
            // Only a final line break may leave an empty line.
            if (in.peek() == std::char_traits<char>::eof()) break;
            throw ESeedError(File.string() + ":" + std::to_string(number) + ": empty line");
        }
        std::vector<std::string> fields = Split(line, Separator);
        // Because blank lines throw, the header is always the file's first line.
        if (FHeader.empty()) {
            FHeader = std::move(fields);
            continue;
        }
        if (fields.size() != FHeader.size())
            throw ESeedError(File.string() + ":" + std::to_string(number) + ": " + std::to_string(fields.size()) +
                             " fields, the header names " + std::to_string(FHeader.size()));
        FRecords.push_back(std::move(fields));
        // FLines keeps each record's source line so Where can report it.
        FLines.push_back(number);
    }
    if (FHeader.empty()) throw ESeedError(File.string() + ": no header line");
}

size_t TSeedFile::ColumnIndex(const std::string& Column) const {
    for (size_t i = 0; i < FHeader.size(); ++i)
        if (FHeader[i] == Column) return i;
    throw ESeedError(FFile.string() + ": no column '" + Column + "'");
}

std::string TSeedFile::Where(int32_t Index) const {
    return FFile.string() + ":" + std::to_string(FLines.at(static_cast<size_t>(Index))) + ": ";
}

// Always throws, and callers rely on that to skip the rest of a bad record.
void TSeedFile::Fail(int32_t Index, const std::string& Message) const { throw ESeedError(Where(Index) + Message); }

const std::string& TSeedFile::Raw(int32_t Index, const std::string& Column) const {
    return FRecords.at(static_cast<size_t>(Index)).at(ColumnIndex(Column));
}

std::u16string TSeedFile::Text(int32_t Index, const std::string& Column) const {
    std::string raw = Raw(Index, Column);
    // A backslash followed by n becomes CR LF, and the search resumes past the replacement, so
    // "a\nb" becomes a, CR, LF, b.
    for (size_t at = raw.find("\\n"); at != std::string::npos; at = raw.find("\\n", at + 2)) raw.replace(at, 2, "\r\n");
    return QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size())).toStdU16String();
}

int32_t TSeedFile::Int(int32_t Index, const std::string& Column) const {
    const std::string& raw = Raw(Index, Column);
    int32_t value = 0;
    // from_chars rejects a leading '+' or space and reports overflow in ec, while the end check
    // rejects trailing characters such as "12a".
    const auto [end, ec] = std::from_chars(raw.data(), raw.data() + raw.size(), value);
    if (raw.empty() || ec != std::errc() || end != raw.data() + raw.size())
        Fail(Index, "'" + Column + "' is not a whole number: '" + raw + "'");
    return value;
}

double TSeedFile::Double(int32_t Index, const std::string& Column) const {
    const std::string& raw = Raw(Index, Column);
    double value = 0;
    const auto [end, ec] = std::from_chars(raw.data(), raw.data() + raw.size(), value);
    if (raw.empty() || ec != std::errc() || end != raw.data() + raw.size())
        Fail(Index, "'" + Column + "' is not a number: '" + raw + "'");
    return value;
}

}  // namespace gen::db
