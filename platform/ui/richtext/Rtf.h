// RTF for rich-text documents, by our own writer and reader.
//
// The writer puts out a font table, a colour table and, per paragraph, its
// direction (\rtlpar, \ltrpar) and alignment, and per run the font, size,
// bold, italic, underline, colour and highlight, both as the Latin
// properties and as the associated ones (\af, \afs, \ab, \ai) that word
// processors apply to right-to-left scripts. Every character outside ASCII
// is written as \uN followed by its code page 1256 byte (or '?') for
// readers that do not know \u. Pictures go out as PNG, rules as an empty
// paragraph with a bottom border. Alignment in a right-to-left paragraph is
// the word processors' logical one (\ql its start, the right edge): our
// right-aligned right-to-left paragraphs go out as \ql and come back as
// start-aligned, on the same side; a \qr (end-aligned) right-to-left
// paragraph, which our styles cannot show on the left, is read as Right.
//
// The reader takes what word processors write: \uN with \ucN skipping,
// \'hh bytes in the code page of the run's font (\fcharset, \cpg) or of the
// document (\ansicpg), code page 1256 by our own table and the others
// through ICU; fonts, colours, bold, italic, underline, size, alignment and
// direction become text and paragraph styles found in or added to the
// document's style sheet. Destinations it does not show (style sheet, info,
// headers, footnotes, field instructions, list texts, anything starred) are
// skipped; the visible result of a field is kept. The input is untrusted:
// its size and nesting are capped and a malformed document raises ERtfError.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

#include "platform/rtl/SysUtils.h"
#include "platform/ui/richtext/RVDocument.h"

namespace ui {

class ERtfError : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

QByteArray SaveRTF(const TRVDocument& Document);

inline constexpr int64_t kMaxRtfBytes = 64 * 1024 * 1024;

// Appends the document's paragraphs to Document.
void LoadRTF(TRVDocument& Document, const QByteArray& Rtf, int64_t MaxBytes = kMaxRtfBytes);

// The same with files; raise ERtfError when the file cannot be read or written.
void SaveRTFToFile(const TRVDocument& Document, const QString& FileName);
void LoadRTFFromFile(TRVDocument& Document, const QString& FileName);

}  // namespace ui
