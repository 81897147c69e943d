// The bitmap of the records visible through one cursor. Only what the
// cursor interface calls is declared here yet; the record bitmap fills in
// the rest.
#pragma once

namespace voz {

class TVOZRecordBitmap {
public:
    TVOZRecordBitmap() = default;
    TVOZRecordBitmap(const TVOZRecordBitmap&) = delete;
    TVOZRecordBitmap& operator=(const TVOZRecordBitmap&) = delete;
    virtual ~TVOZRecordBitmap() = default;

    // Inactive and empty, so that the next read rebuilds it.
    virtual void Clear() = 0;
};

}  // namespace voz
