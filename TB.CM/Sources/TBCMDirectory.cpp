/*
 * Keeps one directory's listing in two tables that must agree: documents to their names as
 * spelled, and upper-cased names to documents, so that lookup by name ignores case. Entries are
 * added through _Enter, and _Enter, Remove and _Clear look after both tables. Create refuses
 * duplicates first, while Unstream and AutoMerge empty the tables and enter what was read or
 * merged. Stream writes files and directories as two groups, and Unstream tells the kind of an
 * entry by its group.
 */
#include "TBCMDirectory.h"

#include "TBError.h"
#include "TBStream.h"
#include "TBTHashtable.h"

namespace
{
TBString Upper(TBString const& name)
{
    TBString upper = name;
    upper.MakeUpper();
    return upper;
}
} // namespace

TBCMDirectory::~TBCMDirectory() = default;

// A name that is not listed gives the null document, which AutoMerge takes to mean absent.
TBCMDocument TBCMDirectory::GetDocument(TBString const& name) const
{
    int found = 0;
    TBCMDocument const& document = m_names.Get(Upper(name), found);
    return found ? document : TBCMDocument();
}

TBString TBCMDirectory::GetName(TBCMDocument const& document) const
{
    int found = 0;
    TBString const& name = m_documents.Get(document, found);
    return found ? name : TBString();
}

// which: 0 all, 1 files, 2 directories.
u32 TBCMDirectory::_Append(TBTList<TBCMDocument>& out, int which) const
{
    for (i32 i = 0; i < m_documents.GetCount(); i++)
    {
        TBCMDocument const& document = m_documents.GetKey(i);
        // With which 1 the left side is false, so files match; with 2 it is true, so directories
        // do.
        if (which == 0 || (which == 2) == document.IsDirectory())
            out.Add(document);
    }
    return 0;
}

u32 TBCMDirectory::GetAll(TBTList<TBCMDocument>& out) const
{
    return _Append(out, 0);
}

u32 TBCMDirectory::GetFiles(TBTList<TBCMDocument>& out) const
{
    return _Append(out, 1);
}

u32 TBCMDirectory::GetDirectories(TBTList<TBCMDocument>& out) const
{
    return _Append(out, 2);
}

// Does not check for duplicates: a document entered again takes the new name, and a name entered
// again belongs to the later document.
void TBCMDirectory::_Enter(TBCMDocument const& document, TBString const& name)
{
    m_documents.Set(document, name);
    m_names.Set(Upper(name), document);
}

void TBCMDirectory::_Clear()
{
    m_names.RemoveAll();
    m_documents.RemoveAll();
}

u32 TBCMDirectory::Create(TBCMDocument const& document, TBString const& name)
{
    // An empty name or a null document counts as success but enters nothing.
    if (name.GetLength() == 0 || document.IsNull())
        return 0;
    // Case does not tell names apart: with Readme.txt listed, README.TXT is refused.
    if (m_documents.Contains(document) || m_names.Contains(Upper(name)))
    {
        TBError::Set(__FILE__, __LINE__, "Create.AlreadyExist") << document.ToString() << name;
        return 1;
    }
    _Enter(document, name);
    return 0;
}

u32 TBCMDirectory::Remove(TBCMDocument const& document)
{
    int found = 0;
    // A copy, because the table entry that holds the name is removed before the name is used again
    // below.
    TBString const name = m_documents.Get(document, found);
    if (!found)
    {
        TBError::Set(__FILE__, __LINE__, "Remove.Unknown") << document.ToString();
        return 1;
    }
    m_documents.Remove(document);
    // After a listing that named two documents alike, the name belongs to the later one only:
    // removing the earlier must not take the later one's name away.
    TBString const upper = Upper(name);
    int named = 0;
    TBCMDocument const& owner = m_names.Get(upper, named);
    if (named && owner == document)
        m_names.Remove(upper);
    return 0;
}

// Three-way merge by name: a is this side, b the other, o the base, and a null document means the
// name is absent. When one side alone changed a name, that side wins: base 1, here 1, other 2
// gives 2. Two different changes conflict, as does a change here against a removal there, but a
// removal here yields to a change there.
u32 TBCMDirectory::AutoMerge(TBCMDirectory const& other, TBCMDirectory const& base)
{
    TBTHashtable<TBString> seen;
    TBTList<TBString> names;
    typedef TBTDictionary<TBString, TBCMDocument> Names;
    // Names that stand in the base alone need no visit, since both sides have dropped them.
    for (Names const* table : {static_cast<Names const*>(&m_names), &other.m_names})
        for (i32 i = 0; i < table->GetCount(); i++)
        {
            int found = 0;
            seen.LocateInsert(table->GetKey(i), found);
            if (!found)
                names.Add(table->GetKey(i));
        }
    TBTDictionary<TBString, TBCMDocument> result;
    for (i32 i = 0; i < names.GetCount(); i++)
    {
        TBCMDocument const a = GetDocument(names[i]);
        TBCMDocument const b = other.GetDocument(names[i]);
        TBCMDocument const o = base.GetDocument(names[i]);
        if (a == b || b == o)
        {
            // names holds upper-cased keys, so the spelling to keep is fetched through the
            // document.
            if (!a.IsNull())
                result.Set(GetName(a), a);
        }
        else if (a == o || a.IsNull())
        {
            if (!b.IsNull())
                result.Set(other.GetName(b), b);
        }
        else
        {
            TBError::Set(__FILE__, __LINE__, "AutoMerge.CreationConflict") << GetName(a);
            return 1;
        }
    }
    // Replaced only once every name is settled, so a conflict leaves this directory as it was.
    _Clear();
    for (i32 i = 0; i < result.GetCount(); i++)
        _Enter(result.GetValue(i), result.GetKey(i));
    return 0;
}

// Writes the number of entries of one kind, then the name and 16-byte key of each. The kind itself
// is not written, so the order of the groups in Stream must match Unstream.
u32 TBCMDirectory::_StreamGroup(TBStream& stream, bool directories) const
{
    int count = 0;
    for (i32 i = 0; i < m_documents.GetCount(); i++)
        count += m_documents.GetKey(i).IsDirectory() == directories ? 1 : 0;
    if (stream.Write(count))
        return 1;
    for (i32 i = 0; i < m_documents.GetCount(); i++)
    {
        TBCMDocument const& document = m_documents.GetKey(i);
        if (document.IsDirectory() != directories)
            continue;
        if (stream.WriteStringZ(m_documents.GetValue(i)) || stream.Write(document.GetKey().GetBytes(), 16))
            return 1;
    }
    return 0;
}

u32 TBCMDirectory::Stream(TBStream& stream) const
{
    if (stream.Write(int(kStreamVersion)))
        return 1;
    return _StreamGroup(stream, false) || _StreamGroup(stream, true) ? 1 : 0;
}

namespace
{
// One (name, key) pair; a short stream fails at the key, since the name read never does.
u32 ReadPair(TBStream& stream, TBString& name, TBKey& key)
{
    stream.ReadStringZ(name);
    u8 bytes[16];
    if (stream.ReadSafe(bytes, 16))
        return 1;
    key.SetBytes(bytes);
    return 0;
}

u32 ReadCount(TBStream& stream, int& count)
{
    if (stream.Read(count))
        return 1;
    if (count < 0)
    {
        TBError::Set(__FILE__, __LINE__, "Unstream.BadCount") << count;
        return 1;
    }
    return 0;
}
} // namespace

// The old entries go before the first read, so a failed read does not bring them back.
u32 TBCMDirectory::Unstream(TBStream& stream)
{
    _Clear();
    int version = 0;
    if (stream.Read(version))
        return 1;
    if (version >= 3)
    {
        TBError::Set(__FILE__, __LINE__, "Unstream.BadVersion") << version;
        return 1;
    }
    int count = 0;
    if (ReadCount(stream, count))
        return 1;
    TBString name;
    TBKey key;
    for (int i = 0; i < count; i++)
    {
        if (ReadPair(stream, name, key))
            return 1;
        // The pair is read in full before it is passed over, so the next one starts at the right
        // place.
        if (name.GetLength() > 0 && !key.IsNull())
            _Enter(TBCMDocument(key, 0), name);
    }
    if (ReadCount(stream, count))
        return 1;
    // Directories are held back until their whole group is read: a stream that breaks off there
    // enters none of them.
    TBTList<TBCMDocument> directories;
    TBTList<TBString> names;
    for (int i = 0; i < count; i++)
    {
        if (ReadPair(stream, name, key))
            return 1;
        if (name.GetLength() == 0 || key.IsNull())
            continue;
        directories.Add(TBCMDocument(key, 1));
        names.Add(name);
    }
    for (i32 i = 0; i < directories.GetCount(); i++)
        _Enter(directories[i], names[i]);
    return 0;
}
