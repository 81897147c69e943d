// A run of stored pages read in one system call for a pass that reads the
// pages of the file one after the other.
//
// A pass over a table reads each page the cache misses with a read of its
// own, one system call per page, and a call costs about as much as the
// copy of the page it brings. Once the misses come in sequence (the page
// after the last one missed, SequenceToRead times), the next miss reads
// RunPages pages from there in one call into the run's own buffer; the
// misses that follow take their stored bytes from it. A page of the run
// enters the cache only when a pass asks for it, through the same read as
// any other (decoding, CRC, page-type checks), so the run changes neither
// what the cache holds nor which pages it keeps; a pass that does not read
// in sequence never reads ahead.
//
// What the run holds is the file's bytes at the moment of its read: it is
// taken only while the file's change stamp is the one noted then (any
// write, size change, open or close of the file moves it), and only where
// no other process may change the file (the owner says so at every take:
// in multi-user mode the cache itself is checked against the file). Debug
// builds read every page taken from the run again and compare. A test's
// failing disk is asked about every page taken as about a read of it.
//
// The run's buffer is RunPages buffers side by side of the cache's pool
// where the owner has one (TVOZPageBufferPool::TakeAdjoining): a fresh
// process then lays it on the large pages the cache's buffers take anyway,
// not on fresh pages of the heap, each a fault of its own. It goes back to
// the pool at Reset and when the run goes.
#pragma once

#include <cstdint>
#include <memory>

namespace voz {

class TVOZDatabaseFile;
class TVOZPageBufferPool;

class TVOZPageReadRun {
public:
    // Pages read in one call, and the misses in sequence before a run is
    // read.
    static constexpr int32_t RunPages = 32;
    static constexpr int32_t SequenceToRead = 2;

    // The stored bytes of page PageNo (PageSize bytes at Offset): in the
    // run when it holds the page, else read from File into Aside (reading
    // a run when the misses came in sequence and Alone says no other
    // process may change the file). Answers where they are, valid until
    // the next call; nullptr when the read failed. Done tells the bytes
    // read, as a read of the page would.
    // The caller copies (or decodes) the bytes into the page's buffer: a
    // new buffer is, in a fresh process, memory never touched, and on a
    // virtual machine one that the system's read writes first costs a
    // second fault when the engine first touches it, about half of what
    // the read costs; written first by the engine's copy, it costs one.
    // Pool, when given, is the one of buffers of PageSize bytes that the
    // run's buffer is taken from; it must outlive the run or its next
    // Reset.
    const uint8_t* Read(TVOZDatabaseFile& File, int32_t PageNo, int64_t Offset, int32_t PageSize, uint8_t* Aside,
                        int64_t& Done, bool Alone, TVOZPageBufferPool* Pool = nullptr);
    // Forgets the run (the file closes) and gives its buffer back.
    void Reset();

    TVOZPageReadRun() = default;
    ~TVOZPageReadRun() { ReleaseBytes(); }
    TVOZPageReadRun(const TVOZPageReadRun&) = delete;
    TVOZPageReadRun& operator=(const TVOZPageReadRun&) = delete;
    // The run and its buffer pass to the new owner; the old one is empty.
    TVOZPageReadRun(TVOZPageReadRun&& Other) noexcept { *this = static_cast<TVOZPageReadRun&&>(Other); }
    TVOZPageReadRun& operator=(TVOZPageReadRun&& Other) noexcept;

    // For tests: reads of runs made so far, and pages taken from runs.
    int64_t RunsRead() const { return FRunsRead; }
    int64_t PagesTaken() const { return FPagesTaken; }

private:
    bool Holds(const TVOZDatabaseFile& File, int32_t PageNo, int32_t PageSize) const;
    bool ReadRun(TVOZDatabaseFile& File, int32_t PageNo, int64_t Offset, int32_t PageSize, TVOZPageBufferPool* Pool);
    // Gives the run's buffer back to where it came from.
    void ReleaseBytes();

    // RunPages pages of FBytesPageSize bytes: the pool's buffers (FPool)
    // or the heap's block (FHeapBytes).
    uint8_t* FBytes = nullptr;
    TVOZPageBufferPool* FPool = nullptr;
    std::unique_ptr<uint8_t[]> FHeapBytes;
    int32_t FBytesPageSize = 0;
    // The run: Count whole pages from First on, read at file stamp Stamp.
    int32_t FFirst = -1;
    int32_t FCount = 0;
    uint64_t FStamp = 0;
    // The page after the last one missed, and how many misses in a row were
    // each the page after the one before.
    int64_t FNextMiss = -1;
    int32_t FStreak = 0;
    int64_t FRunsRead = 0;
    int64_t FPagesTaken = 0;
};

}  // namespace voz
