// Zeroed room for one value on its way between forms: a field's read goes
// through one at every row, so the usual sizes sit on the stack and only
// larger values (long texts) take a heap block of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace rtl {

class TZeroedRoom {
public:
    explicit TZeroedRoom(size_t Size) {
        if (Size > sizeof(FLocal)) {
            FHeap.assign(Size, 0);
            FData = FHeap.data();
        } else {
            std::memset(FLocal, 0, Size);
        }
    }
    TZeroedRoom(const TZeroedRoom&) = delete;
    TZeroedRoom& operator=(const TZeroedRoom&) = delete;
    uint8_t* Data() { return FData; }

private:
    uint8_t FLocal[256];
    std::vector<uint8_t> FHeap;
    uint8_t* FData = FLocal;
};

}  // namespace rtl
