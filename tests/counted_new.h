#pragma once
// A test program that links this replaces the global operator new and counts
// what it allocates, so that a test can show code allocates nothing: every
// allocation of the program, and those of one chosen thread (the sound
// device's, say, while other threads go on allocating).

#include <sys/types.h>

#include <atomic>

extern std::atomic<long> Allocations;
// The thread (a gettid() value) whose allocations CountedAllocations counts; 0: none.
extern std::atomic<pid_t> CountedThread;
extern std::atomic<long> CountedAllocations;
