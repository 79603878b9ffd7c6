/*
 * Keeps the heads of two separate linked lists of descriptor records and closes the descriptors on
 * either list. The heads are handed out by reference, so callers link and unlink records
 * themselves.
 */
#include "TBIOChildDescriptors.h"

#include <unistd.h>

namespace
{
TBIODescriptorRecord* descriptors = nullptr;
TBIODescriptorRecord* streamDescriptors = nullptr;

void CloseAll(TBIODescriptorRecord* record)
{
    for (; record; record = record->next)
    {
        // A negative number marks a record without an open descriptor. Closing leaves the record
        // and its number unchanged.
        if (record->descriptor >= 0)
            close(record->descriptor);
    }
}
} // namespace

TBIODescriptorRecord*& GetListedDescriptors()
{
    return descriptors;
}

TBIODescriptorRecord*& GetListedStreamDescriptors()
{
    return streamDescriptors;
}

void CloseListedDescriptors()
{
    CloseAll(descriptors);
}

void CloseListedStreamDescriptors()
{
    CloseAll(streamDescriptors);
}
