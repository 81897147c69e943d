#include "engine/foundation/VOZMemory.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/foundation/VOZExcept.h"
#include "platform/rtl/Endian.h"
#include "platform/rtl/SysMemory.h"

namespace voz {

namespace {

// The caller's bytes start 16 bytes into the heap block so that they are
// 16-byte aligned; the packed 9-byte header fills the last bytes of that
// prefix.
constexpr size_t kPrefix = 16;
constexpr size_t kSizeAt = kPrefix - 9;     // int32 size
constexpr size_t kMethodAt = kPrefix - 5;   // uint8 method
constexpr size_t kStartSigAt = kPrefix - 4; // uint32 start signature
// The heap's blocks are aligned for any type, 16 bytes here.
static_assert(alignof(std::max_align_t) >= 16);

uint8_t* BaseOf(void* Buffer) { return static_cast<uint8_t*>(Buffer) - kPrefix; }
const uint8_t* BaseOf(const void* Buffer) { return static_cast<const uint8_t*>(Buffer) - kPrefix; }

bool HasStartSignature(const void* Buffer) {
    return Buffer != nullptr && rtl::LoadU32(BaseOf(Buffer) + kStartSigAt) == VOZMemorySignature &&
           rtl::LoadI32(BaseOf(Buffer) + kSizeAt) >= 0;
}

}  // namespace

TGetMemType GetMemFunctionType(int32_t MemSize) {
    for (size_t i = GetMemTypes.size(); i-- > 0;)
        if (GetMemTypes[i].MaxBlockSize >= MemSize) return GetMemTypes[i].MemType;
    return GetMemTypes.back().MemType;
}

void VOZMove(const void* Source, void* Dest, int32_t count) {
    if (count > 0) std::memmove(Dest, Source, static_cast<size_t>(count));
}

TVOZMemoryManager::TVOZMemoryManager() = default;
TVOZMemoryManager::TVOZMemoryManager(int64_t MaxMemorySize) : FMaxMemorySize(MaxMemorySize) {}
TVOZMemoryManager::~TVOZMemoryManager() = default;

void* TVOZMemoryManager::AllocateBlock(int64_t BufferSize, bool Clear) {
    const int64_t blockSize = BufferSize + VOZMemoryHeaderSize + 4;
    const TGetMemType method = GetMemFunctionType(static_cast<int32_t>(std::min<int64_t>(blockSize, INT32_MAX)));
    if (method != gmtGetMem) throw EVOZException::Fmt(err::E30340, static_cast<int32_t>(method));
    const size_t total = (kPrefix + static_cast<size_t>(BufferSize) + 4 + 15) & ~size_t(15);
    // calloc and malloc hand out blocks 16-byte aligned; calloc clears
    // memory the heap had before, and memory it takes from the system for
    // the block comes zeroed. Either way that memory is made present in one
    // call rather than faulted page by page as the block is first written.
    const rtl::HeapGrowthPrefault growth;
    auto* base = static_cast<uint8_t*>(Clear ? std::calloc(1, total) : std::malloc(total));
    if (!base) throw rtl::EOutOfMemory("Out of memory");
    growth.Done();
    rtl::StoreI32(base + kSizeAt, static_cast<int32_t>(BufferSize));
    base[kMethodAt] = method;
    rtl::StoreU32(base + kStartSigAt, VOZMemorySignature);
    rtl::StoreU32(base + kPrefix + BufferSize, VOZMemoryEndSignature);
    return base + kPrefix;
}

void* TVOZMemoryManager::TakeBlock(int64_t BufferSize, bool Clear) {
    if (BufferSize == 0) throw EVOZException(err::E30286);
    {
        // The limit test and the reservation are one step, so that threads
        // sharing a manager cannot pass the limit together. The test is
        // written so that a huge request cannot overflow the sum, and sizes
        // no block can have are refused before they are counted.
        std::lock_guard<std::mutex> g(MMLock);
        if (FMaxMemorySize != 0 && BufferSize > FMaxMemorySize - FTotalMemAllocated)
            throw EVOZException::Fmt(err::E30004, FMaxMemorySize);
        if (BufferSize < 0 || BufferSize >= VOZMaxBlockRequest)
            throw EVOZException::Fmt(err::E30015, "Out of memory");
        FTotalMemAllocated += BufferSize;
    }
    std::string failure;
    try {
        return AllocateBlock(BufferSize, Clear);
    } catch (const rtl::Exception& e) {
        failure = e.Message();
    } catch (const std::bad_alloc&) {
        failure = "Out of memory";
    }
    {
        std::lock_guard<std::mutex> g(MMLock);
        FTotalMemAllocated -= BufferSize;
    }
    throw EVOZException::Fmt(err::E30015, failure);
}

void* TVOZMemoryManager::GetMem(int64_t BufferSize) { return TakeBlock(BufferSize, true); }

void* TVOZMemoryManager::GetMemUncleared(int64_t BufferSize) { return TakeBlock(BufferSize, false); }

void* TVOZMemoryManager::AllocMem(int64_t BufferSize) {
    // GetMem already hands out zero-filled bytes.
    return GetMem(BufferSize);
}

void TVOZMemoryManager::ReleaseBlock(void* Base) { std::free(Base); }

void TVOZMemoryManager::FreeAndNillMem(void*& Buffer) {
    if (Buffer == nullptr) return;
    if (!HasStartSignature(Buffer)) throw EVOZException(err::E30001);
    uint8_t* base = BaseOf(Buffer);
    const int32_t size = rtl::LoadI32(base + kSizeAt);
    uint8_t* end = static_cast<uint8_t*>(Buffer) + size;
    const bool overrun = rtl::LoadU32(end) != VOZMemoryEndSignature;
    rtl::StoreU32(base + kStartSigAt, 0);
    rtl::StoreU32(end, 0);
    {
        std::lock_guard<std::mutex> g(MMLock);
        FTotalMemAllocated -= size;
    }
    ReleaseBlock(base);
    Buffer = nullptr;
    if (overrun) throw EVOZException(err::E30137);
}

void TVOZMemoryManager::FreeMem(void* Buffer) { FreeAndNillMem(Buffer); }

void TVOZMemoryManager::ReallocMem(void*& Buffer, int64_t BufferSize, bool ClearTail) {
    (void)ClearTail;  // the tail of a new block is always zero
    try {
        if (!HasStartSignature(Buffer)) throw EVOZException(err::E30002);
        void* fresh = GetMem(BufferSize);
        const int64_t oldSize = rtl::LoadI32(BaseOf(Buffer) + kSizeAt);
        std::memcpy(fresh, Buffer, static_cast<size_t>(std::min(oldSize, BufferSize)));
        void* old = Buffer;
        Buffer = fresh;
        FreeAndNillMem(old);
    } catch (const rtl::Exception& e) {
        throw EVOZException::Fmt(err::E30014, rtl::UTF8Text{e.Message()});
    }
}

int64_t TVOZMemoryManager::GetMemoryBufferSize(const void* Buffer) const {
    if (Buffer == nullptr) return 0;
    if (!HasStartSignature(Buffer)) throw EVOZException(err::E30005);
    return rtl::LoadI32(BaseOf(Buffer) + kSizeAt);
}

int64_t TVOZMemoryManager::GetFreeMemorySize() {
    const int64_t available = rtl::AvailablePhysicalMemory();
    std::lock_guard<std::mutex> g(MMLock);
    FFreeSystemMemorySize = available;
    return FMaxMemorySize != 0 ? std::min(FMaxMemorySize, available) : available;
}

int64_t TVOZMemoryManager::TotalMemAllocated() const {
    std::lock_guard<std::mutex> g(MMLock);
    return FTotalMemAllocated;
}

TVOZMemoryManager& MemoryManager() {
    static TVOZMemoryManager manager;
    return manager;
}

void TVOZMemBlockFree::operator()(uint8_t* p) const noexcept {
    try {
        MemoryManager().FreeAndNillMem(p);
    } catch (...) {
    }
}

void ResizeMemBlock(TVOZMemBlock& Block, int64_t Size) {
    uint8_t* p = Block.release();
    try {
        if (p)
            MemoryManager().ReallocMem(p, Size);
        else
            p = static_cast<uint8_t*>(MemoryManager().GetMem(Size));
    } catch (...) {
        Block.reset(p);
        throw;
    }
    Block.reset(p);
}

}  // namespace voz
