// "session://" files: a process-wide tree of folders and memory streams that lives as long as
// the process. Names are compared without regard to case. Used under the global lock.
#pragma once

#include "TBFilePath.h"
#include "TBObject.h"
#include "TBStreamBufferMemory.h"
#include "TBString.h"
#include "TBTDictionary.h"
#include "TBTList.h"
#include "TBTypes.h"

class TBStream;

class TBSessionStreams
{
public:
    class Directory : public TBObject
    {
        TB_CLASS_NAMED(Directory, TBObject, u"TBSessionStreams::Directory")
    public:
        // Upper-cased name -> the name as first given (streams) or upper-cased (folders);
        // every entry of the folder is here.
        TBTDictionary<TBString, TBString> names;
        TBTDictionary<TBString, TBObjectCounterHandler<Directory>> folders;
        TBTDictionary<TBString, TBObjectCounterHandler<TBStreamBufferMemory>> streams;
    };

    static Directory& GetRoot();

    // The folder at a path ("" is the root); with create, missing folders are made.
    [[nodiscard]] static u32 GetDirectory(TBString const& path, R<Directory>& out, bool create);
    // The memory stream at a path, rewound; with create, it and its folders are made.
    [[nodiscard]] static u32 GetStream(TBString const& path, R<TBStreamBufferMemory>& out, bool create);
    // A private copy of a stream, rewound: later writes do not change it.
    [[nodiscard]] static u32 OpenRead(TBString const& path, TBObjectDeleteHandler<TBStream>& out);
    // Replaces a stream's contents by everything that remains in source.
    [[nodiscard]] static u32 Write(TBString const& path, TBStream& source);
    // Removes a stream (folders cannot be removed).
    [[nodiscard]] static u32 Delete(TBString const& path);
    [[nodiscard]] static u32 IsStream(TBString const& path, u32& out);
    // 1 when a folder exists at the path.
    static u32 IsFolder(TBString const& path);
    // folder + "/" + upper-cased name of each stream (or sub-folder), in creation order.
    [[nodiscard]] static u32 GetStreams(TBString const& folder, TBTList<TBFilePath>& list);
    [[nodiscard]] static u32 GetFolders(TBString const& folder, TBTList<TBFilePath>& list);
};
