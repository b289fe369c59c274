#pragma once
// A sampling profiler for diagnosis, off unless DROVIK_SAMPLE names a report file. While it
// runs, a sampler thread interrupts every registered thread about once a millisecond and notes
// its instruction address; the report has one line per sample: the thread's name and the
// position, "exe <offset>" (hexadecimal, from the program's load base, as addr2line takes it),
// "dll <file name>" or "?".
#include <cstdint>
#include <string>

namespace drovik::profiler {

// True when DROVIK_SAMPLE is set (read once per process).
bool enabled();
// Adds the calling thread under `name`; several threads may share a name.
void registerThread(const char* name);
// Starts the sampler; a second start while it runs does nothing.
void start();
// Stops the sampler and writes the report; nothing without a preceding start.
void writeReport();

// The position text of an instruction address, as the report writes it.
std::string describeAddress(uint64_t address);

// The calling thread's processor time in milliseconds: the CPU work of a stretch of code, which
// a busy machine's waits for a core do not lengthen (and which counts what a driver does inside
// its calls on this thread).
double threadCpuMilliseconds();

}  // namespace drovik::profiler
