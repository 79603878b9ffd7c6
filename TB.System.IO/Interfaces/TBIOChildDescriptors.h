// Descriptors of the IO layer that a started program must not inherit.
#pragma once

// A record of one open descriptor (-1 = none), linked into one of two lists.
// Every descriptor is opened with O_CLOEXEC and programs start through
// posix_spawn, so the lists are empty today; a component that keeps a
// descriptor without that flag across a spawn links it here.
struct TBIODescriptorRecord
{
    int descriptor;
    TBIODescriptorRecord* next;
};

// The heads of the two process-wide lists.
TBIODescriptorRecord*& GetListedDescriptors();
TBIODescriptorRecord*& GetListedStreamDescriptors();

// Close every listed descriptor. Async-signal-safe: no lock, no allocation.
void CloseListedDescriptors();
void CloseListedStreamDescriptors();
