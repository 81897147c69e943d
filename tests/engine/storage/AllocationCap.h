// The largest single heap request made while a watch is armed, for the
// tests that feed damaged files to the engine: a size or count read from a
// file must never decide a huge allocation, even one that would succeed.
//
// Under the sanitizers every malloc, calloc, realloc and new is seen through
// their allocation hook, the platform heap of the compressors included.
// Without them nothing can be measured and Measurable() says so.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*))
    __attribute__((weak));

namespace voztest {

class AllocationWatch {
public:
    AllocationWatch() {
        Installed();
        Largest().store(0);
        Armed().store(true);
    }
    ~AllocationWatch() { Armed().store(false); }
    AllocationWatch(const AllocationWatch&) = delete;
    AllocationWatch& operator=(const AllocationWatch&) = delete;

    static bool Measurable() { return Installed(); }
    // The largest request since the watch was armed (or last reset).
    size_t LargestRequest() const { return Largest().load(); }
    void Reset() { Largest().store(0); }

private:
    static std::atomic<bool>& Armed() {
        static std::atomic<bool> armed{false};
        return armed;
    }
    static std::atomic<size_t>& Largest() {
        static std::atomic<size_t> largest{0};
        return largest;
    }
    static void OnMalloc(const volatile void*, size_t size) {
        if (!Armed().load(std::memory_order_relaxed)) return;
        size_t seen = Largest().load(std::memory_order_relaxed);
        while (size > seen && !Largest().compare_exchange_weak(seen, size)) {
        }
    }
    static void OnFree(const volatile void*) {}
    // The hooks are installed once per process (the runtime takes only a
    // few); true when they are in place.
    static bool Installed() {
        static const bool installed = __sanitizer_install_malloc_and_free_hooks != nullptr &&
                                      __sanitizer_install_malloc_and_free_hooks(&OnMalloc, &OnFree) != 0;
        return installed;
    }
};

}  // namespace voztest
