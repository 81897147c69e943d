// The engine's allocator. Every record, page, key and value buffer of the
// engine comes from MemoryManager() and goes back to it.
//
// Each block carries a packed header (32-bit size, 8-bit method, start
// signature) right before the caller's bytes and an end signature right
// after them, so that a buffer's size can be asked for, a foreign or freed
// pointer is refused and a write past the end is caught when the block is
// freed. The caller's bytes start zero-filled (but for GetMemUncleared) and
// 16-byte aligned; freeing wipes both signatures, so a stale pointer no
// longer passes as a block.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <type_traits>

namespace voz {

enum TGetMemType : uint8_t { gmtGetMem, gmtVirtualAlloc, gmtGlobalAlloc };

struct TGetMemTypeRow {
    int32_t MaxBlockSize;
    TGetMemType MemType;
};
// Searched from the last row to the first; every block comes from the heap.
inline constexpr std::array<TGetMemTypeRow, 1> GetMemTypes = {{{0x7FFFFFFF, gmtGetMem}}};

inline constexpr uint32_t VOZMemorySignature = 0xACCACCAC;
inline constexpr uint32_t VOZMemoryEndSignature = 0xACCEACCE;
// Size, method and start signature; the end signature adds 4 more bytes.
inline constexpr int32_t VOZMemoryHeaderSize = 9;
// Requests from this size on are refused: the block header holds a 32-bit
// signed size.
inline constexpr int64_t VOZMaxBlockRequest = int64_t(1) << 31;

TGetMemType GetMemFunctionType(int32_t MemSize);

// Copies count bytes; overlapping ranges give the result of a copy of the
// source as it was before the move.
void VOZMove(const void* Source, void* Dest, int32_t count);

class TVOZMemoryManager {
public:
    TVOZMemoryManager();
    // MaxMemorySize: the most bytes handed out at once; 0 for no limit.
    explicit TVOZMemoryManager(int64_t MaxMemorySize);
    virtual ~TVOZMemoryManager();
    TVOZMemoryManager(const TVOZMemoryManager&) = delete;
    TVOZMemoryManager& operator=(const TVOZMemoryManager&) = delete;

    // BufferSize zero-filled bytes. Errors: 30286 for 0 bytes, 30004 past the
    // limit, 30015 when the block cannot be had (also for 2^31 bytes or more).
    void* GetMem(int64_t BufferSize);
    void* AllocMem(int64_t BufferSize);
    // The same block with its bytes left as the heap has them, for a caller
    // that fills every byte before it reads one (a page read whole from a
    // file): clearing it first would write each byte twice.
    void* GetMemUncleared(int64_t BufferSize);

    // Frees the block and sets Buffer to nullptr (nullptr itself is left
    // alone). 30001 for a pointer that is not a live block (nothing freed);
    // 30137 when the block was written past its end (the block is freed and
    // Buffer is nullptr before the error is raised).
    void FreeAndNillMem(void*& Buffer);
    template <class T, std::enable_if_t<!std::is_void_v<T>, int> = 0>
    void FreeAndNillMem(T*& Buffer) {
        void* p = Buffer;
        try {
            FreeAndNillMem(p);
        } catch (...) {
            Buffer = static_cast<T*>(p);
            throw;
        }
        Buffer = nullptr;
    }
    void FreeMem(void* Buffer);

    // Moves the contents into a new block of BufferSize bytes. The bytes past
    // the old size are zero (ClearTail is kept for callers that say so).
    // Every failure is raised as 30014 with the inner message; Buffer is
    // unchanged unless the new block was made.
    void ReallocMem(void*& Buffer, int64_t BufferSize, bool ClearTail = false);
    template <class T, std::enable_if_t<!std::is_void_v<T>, int> = 0>
    void ReallocMem(T*& Buffer, int64_t BufferSize, bool ClearTail = false) {
        void* p = Buffer;
        try {
            ReallocMem(p, BufferSize, ClearTail);
        } catch (...) {
            Buffer = static_cast<T*>(p);
            throw;
        }
        Buffer = static_cast<T*>(p);
    }
    template <class T>
    void ReallocMemAndClearTail(T*& Buffer, int64_t BufferSize) {
        ReallocMem(Buffer, BufferSize, true);
    }

    // The requested size of a block; 0 for nullptr; 30005 for a foreign pointer.
    int64_t GetMemoryBufferSize(const void* Buffer) const;

    // Bytes the engine may still use: the available physical memory, capped
    // by the limit when there is one.
    int64_t GetFreeMemorySize();

    int64_t TotalMemAllocated() const;
    int64_t MaxMemorySize() const { return FMaxMemorySize; }

protected:
    // Returns a block's memory to the heap; Base is where the block starts.
    virtual void ReleaseBlock(void* Base);

private:
    void* AllocateBlock(int64_t BufferSize, bool Clear);
    // Counts the bytes against the limit, then makes the block.
    void* TakeBlock(int64_t BufferSize, bool Clear);

    int64_t FMaxMemorySize = 0;
    int64_t FTotalMemAllocated = 0;
    int64_t FFreeSystemMemorySize = 0;
    mutable std::mutex MMLock;
};

// The process-wide manager, without a limit; made on first use.
TVOZMemoryManager& MemoryManager();

// A block of MemoryManager() owned as a unique pointer. Freeing cannot
// report a failure from a destructor, so a refused free is dropped.
struct TVOZMemBlockFree {
    void operator()(uint8_t* p) const noexcept;
};
using TVOZMemBlock = std::unique_ptr<uint8_t, TVOZMemBlockFree>;

// Grows (or makes) Block to Size bytes; the block stays as it was when that
// fails.
void ResizeMemBlock(TVOZMemBlock& Block, int64_t Size);

}  // namespace voz
