// Stand-in for the debugger output: text goes to standard error unless a sink is installed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace slm::platform {

// Writes one piece of UTF-8 text as the debugger output would receive it.
void OutputDebugText(const std::string& utf8);

// Replaces where debugger output goes (tests capture it); an empty function restores stderr.
using DebugSink = std::function<void(const std::string& utf8)>;
void SetDebugSink(DebugSink sink);

// The calling thread's identifier as the system numbers threads (the kernel thread id).
uint32_t CurrentThreadId();

// Module that holds a code address: file name and load base; false when none does.
bool ModuleOfAddress(const void* address, std::string& fileName, uintptr_t& base);

// Full file name of the running program.
std::string ProgramFileName();

// For a fatal-signal handler: the same as ModuleOfAddress and ProgramFileName with plain system
// calls only (no allocation, no lock), into the caller's buffer (cut to fit, always ended by a
// zero). The module comes from /proc/self/maps.
bool ModuleOfAddressInSignal(const void* address, char* fileName, size_t size, uintptr_t& base);
bool ProgramFileNameInSignal(char* fileName, size_t size);

}  // namespace slm::platform
