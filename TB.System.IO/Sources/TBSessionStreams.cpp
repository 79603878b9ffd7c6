/*
 * Keeps a tree of named in-memory streams for the life of the process, reached by paths that
 * ignore case. A lookup walks the folders from one shared root, then finds the last name by its
 * upper-case key. Within a folder, names holds the key of each folder and stream alike, while
 * folders and streams hold the objects, so an entry has to enter and leave names together with its
 * own table. Functions that can fail return nonzero, while IsFolder returns its answer directly.
 */
#include "TBSessionStreams.h"

#include "TBError.h"
#include "TBStream.h"

namespace
{
// Must fold case just as GetDirectory does for folders, since both kinds of key share the names
// table: a folder "Docs" and a stream "docs" meet at "DOCS".
TBString NameKey(TBString const& name)
{
    TBString key = name;
    key.MakeUpper();
    return key;
}

// Folder of a stream path and the stream's key in it.
u32 ParentOf(TBString const& path, R<TBSessionStreams::Directory>& folder, TBString& name, bool create)
{
    TBFilePath file(path);
    name = file.GetName();
    return TBSessionStreams::GetDirectory(file.GetParent(), folder, create);
}

u32 List(TBString const& folder, TBTList<TBFilePath>& list, bool wantFolders)
{
    list.RemoveAll();
    R<TBSessionStreams::Directory> dir;
    if (TBSessionStreams::GetDirectory(folder, dir, false) != 0)
        return 1;
    i32 count = wantFolders ? dir->folders.GetCount() : dir->streams.GetCount();
    for (i32 i = 0; i < count; i++)
    {
        TBString const& key = wantFolders ? dir->folders.GetKey(i) : dir->streams.GetKey(i);
        if (folder.IsEmpty())
            list.Add(TBFilePath(key));
        else
        {
            // Entries start with the folder as the caller wrote it but end in the upper-case key.
            TBFilePath entry(folder);
            entry += key;
            list.Add(entry);
        }
    }
    return 0;
}
} // namespace

TBSessionStreams::Directory& TBSessionStreams::GetRoot()
{
    // Never destroyed: the tree may be used until the process ends.
    static Directory& root = *new Directory();
    return root;
}

// Walks one piece at a time: "a\b" becomes "A/B" and visits A, then B. With create, missing levels
// are added on the way and stay even when a later piece fails; out is set only on success.
u32 TBSessionStreams::GetDirectory(TBString const& path, R<Directory>& out, bool create)
{
    TBString normal = path;
    normal.Replace(u'\\', u'/');
    normal.MakeUpper();
    TBTList<TBString> pieces;
    normal.Split(pieces, u'/');

    Directory* dir = &GetRoot();
    for (i32 i = 0; i < pieces.GetCount(); i++)
    {
        TBString const& piece = pieces[i];
        if (!dir->names.Contains(piece))
        {
            if (!create)
            {
                TBError::Set(__FILE__, __LINE__, "GetDirectory.NotFound") << path;
                return 1;
            }
            dir->names.Set(piece, piece);
            dir->folders.Set(piece, TBObjectCounterHandler<Directory>(new Directory()));
        }
        int found = 0;
        TBObjectCounterHandler<Directory> const& sub = dir->folders.Get(piece, found);
        if (!found)
        {
            // The name belongs to a stream.
            TBError::Set(__FILE__, __LINE__, "GetDirectory.NotFound") << path;
            return 1;
        }
        dir = sub.Get();
    }
    out = dir;
    return 0;
}

u32 TBSessionStreams::GetStream(TBString const& path, R<TBStreamBufferMemory>& out, bool create)
{
    R<Directory> dir;
    TBString name;
    if (ParentOf(path, dir, name, create) != 0)
        return 1;
    TBString key = NameKey(name);
    if (!dir->names.Contains(key))
    {
        if (!create)
        {
            TBError::Set(__FILE__, __LINE__, "GetStream.NotFound") << path;
            return 1;
        }
        dir->names.Set(key, name);
        dir->streams.Set(key, TBObjectCounterHandler<TBStreamBufferMemory>(new TBStreamBufferMemory()));
    }
    // A key added just above cannot be in folders, so this catches a folder that was there before.
    // Past this check the key must be in streams.
    if (dir->folders.Contains(key))
    {
        TBError::Set(__FILE__, __LINE__, "GetStream.IsADirectory") << path;
        return 1;
    }
    TBStreamBufferMemory* stream = dir->streams.Get(key).Get();
    // The stored stream is shared and keeps the position of its last use, so each lookup rewinds
    // it.
    if (stream->SetPos64(0) != 0)
        return 1;
    out = stream;
    return 0;
}

// The caller owns a separate copy, so a later Write or Delete on the path does not change what it
// reads. On failure out stays null.
u32 TBSessionStreams::OpenRead(TBString const& path, TBObjectDeleteHandler<TBStream>& out)
{
    out.SetObject(nullptr);
    R<TBStreamBufferMemory> stream;
    if (GetStream(path, stream, false) != 0)
        return 1;
    TBObjectDeleteHandler<TBStreamBufferMemory> copy(new TBStreamBufferMemory());
    if (TBStream::Copy(*stream, *copy) != 0 || copy->SetPos64(0) != 0)
        return 1;
    out.SetObject(copy.Detach());
    return 0;
}

// Replaces the contents inside the stored object, so a holder of that stream from GetStream sees
// the new bytes.
u32 TBSessionStreams::Write(TBString const& path, TBStream& source)
{
    R<TBStreamBufferMemory> stream;
    if (GetStream(path, stream, true) != 0)
        return 1;
    stream->Clear();
    if (TBStream::Copy(source, *stream) != 0)
    {
        // No half-written contents: a failed write leaves the stream empty.
        stream->Clear();
        return 1;
    }
    return 0;
}

u32 TBSessionStreams::Delete(TBString const& path)
{
    R<Directory> dir;
    TBString name;
    if (ParentOf(path, dir, name, false) != 0)
        return 1;
    TBString key = NameKey(name);
    if (!dir->streams.Contains(key))
    {
        TBError::Set(__FILE__, __LINE__, "Delete.NotFound") << path;
        return 1;
    }
    dir->streams.Remove(key);
    // A key left in names alone would still count as taken, and GetDirectory would refuse to
    // create a folder there.
    dir->names.Remove(key);
    return 0;
}

// A missing parent folder is a failure with an error set; a missing name in an existing folder is
// a success with out 0.
u32 TBSessionStreams::IsStream(TBString const& path, u32& out)
{
    out = 0;
    R<Directory> dir;
    TBString name;
    if (ParentOf(path, dir, name, false) != 0)
        return 1;
    out = dir->streams.Contains(NameKey(name)) ? 1 : 0;
    return 0;
}

u32 TBSessionStreams::IsFolder(TBString const& path)
{
    R<Directory> dir;
    // Not finding it is the answer, not a failure.
    TBError::ReentryProtection quiet;
    return GetDirectory(path, dir, false) == 0 ? 1 : 0;
}

u32 TBSessionStreams::GetStreams(TBString const& folder, TBTList<TBFilePath>& list)
{
    return List(folder, list, false);
}

u32 TBSessionStreams::GetFolders(TBString const& folder, TBTList<TBFilePath>& list)
{
    return List(folder, list, true);
}
