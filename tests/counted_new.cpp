/*
 * Backs the global allocation operators with malloc and free while counting. The new forms reach
 * countAllocation, which raises the program's total and, if the calling thread's id equals
 * CountedThread, the second counter too. Array forms forward to the single-object ones, so an
 * array counts once; the deletes leave the counters alone.
 */
#include "counted_new.h"

#include <unistd.h>

#include <cstdlib>
#include <new>

std::atomic<long> Allocations{0};
std::atomic<pid_t> CountedThread{0};
std::atomic<long> CountedAllocations{0};

namespace {

void countAllocation()
{
    ++Allocations;
    // Kept per thread, so gettid() runs once in each.
    static thread_local const pid_t self = gettid();
    if (self == CountedThread.load(std::memory_order_relaxed))
        ++CountedAllocations;
}

}  // namespace

void* operator new(std::size_t size)
{
    countAllocation();
    // malloc(0) may return null; asking for one byte keeps null meaning failure.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    countAllocation();
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}
// GCC cannot see that the replaced operator new above took the memory from malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
#pragma GCC diagnostic pop
