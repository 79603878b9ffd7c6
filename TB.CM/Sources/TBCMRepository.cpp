/*
 * Stores iterations and iteration graphs as named items on top of OpenRead, OpenWrite, CloseStream
 * and AbandonStream, which decide where the bytes live. An iteration is kept under the text of its
 * SHA-256 digest, with an information document of the same name plus .xml beside it; a graph is
 * kept under its document key plus .xml. Methods that open an item and use it here also close it,
 * even after a failure, and writes go through _WriteItem. A u32 result of 0 means success.
 */
#include "TBCMRepository.h"

#include "TBStreamBufferMemory.h"
#include "TBXmlDom.h"
#include "TBXmlParser.h"

namespace
{
TBString DigestText(TBCryptoSHA256 const& digest)
{
    TBString text;
    digest.ToString(text);
    return text;
}

TBString GraphItem(TBKey const& document)
{
    TBString text;
    document.ToString(text);
    return text + u".xml";
}

TBString const& TimeAttribute()
{
    static TBString const name(u"Time");
    return name;
}

TBString const& UserAttribute()
{
    static TBString const name(u"User");
    return name;
}
} // namespace

TBString const& TBCMRepository::GetIterationsFolder()
{
    static TBString const folder(u"Iterations");
    return folder;
}

TBString const& TBCMRepository::GetIterationGraphsFolder()
{
    static TBString const folder(u"IterationGraphs");
    return folder;
}

TBString TBCMRepository::GetWorkspaceFileName(TBString const& workspace)
{
    // A slash would split the name into folders, so "a/b" becomes "a-b".
    TBString name = workspace;
    name.Replace(u'/', u'-');
    return name;
}

TBCMRepository::TBCMRepository() = default;
TBCMRepository::~TBCMRepository() = default;

u32 TBCMRepository::PrepareRead(TBString const&, TBString const&)
{
    return 0;
}

// Runs fill on a fresh write stream and goes on to CloseStream only if fill returns 0. The commit
// happens in that close, so its result is the result of the whole write.
template <class Fill>
u32 TBCMRepository::_WriteItem(TBString const& folder, TBString const& item, Fill const& fill)
{
    R<TBStream> stream;
    if (OpenWrite(folder, item, stream))
        return 1;
    if (fill(*stream))
    {
        // Half an item must never be committed.
        AbandonStream(stream);
        return 1;
    }
    return CloseStream(stream);
}

u32 TBCMRepository::ReadIteration(TBCryptoSHA256 const& digest, TBStream& out)
{
    R<TBStreamCursor> in;
    if (OpenRead(GetIterationsFolder(), DigestText(digest), in, R<TBStreamCallback>()))
        return 1;
    u32 failed = TBStream::Copy(*in, out);
    R<TBStream> close(in);
    // Closed whether or not the copy worked, so a failed copy does not leave the reader open.
    // Either failure makes the result 1.
    u32 closeFailed = CloseStream(close);
    return failed || closeFailed ? 1 : 0;
}

// Hands the open stream to the caller, who has to give it back through CloseStream.
u32 TBCMRepository::OpenIteration(TBCryptoSHA256 const& digest, R<TBStreamCursor>& out,
                                  R<TBStreamCallback> const& progress)
{
    return OpenRead(GetIterationsFolder(), DigestText(digest), out, progress);
}

u32 TBCMRepository::GetIterationInfo(TBCryptoSHA256 const& digest, TBString& text, TBTime& time,
                                     TBString& user)
{
    R<TBStreamCursor> in;
    if (OpenRead(GetIterationsFolder(), DigestText(digest) + u".xml", in, R<TBStreamCallback>()))
        return 1;
    u32 const failed = ReadIterationInfo(*in, text, time, user);
    R<TBStream> close(in);
    u32 const closeFailed = CloseStream(close);
    return failed || closeFailed ? 1 : 0;
}

u32 TBCMRepository::ReadIterationInfo(TBStream& in, TBString& text, TBTime& time, TBString& user)
{
    TBXmlDom root;
    if (TBXmlParser::Parse(in, root))
        return 1;
    // Parsed into a local first, so a time that cannot be read returns 1 with text, time and user
    // untouched.
    TBTime read;
    if (read.FromString(root.attributes.Get(TimeAttribute())))
        return 1;
    text = root.text;
    time = read;
    user = root.attributes.Get(UserAttribute());
    return 0;
}

// Copies the content into memory because it is needed twice, once for the digest that names it and
// once for the write. Equal content gives an equal name and is therefore stored once.
u32 TBCMRepository::StoreIteration(TBStream& content, TBString const& text, TBTime const& time,
                                   TBCMIteration& out, bool digestOnly)
{
    TBStreamBufferMemory memory;
    if (TBStream::Copy(content, memory) || memory.SetPos64(0))
        return 1;
    TBCryptoSHA256 digest;
    if (digest.FromStream(memory))
        return 1;
    // Set before anything is written, so the caller has the digest even when storing fails later
    // on.
    out = TBCMIteration(digest);
    if (digestOnly)
        return 0;

    TBString const item = DigestText(digest);
    R<TBStreamCursor> existing;
    if (OpenRead(GetIterationsFolder(), item, existing, R<TBStreamCallback>()) == 0)
    {
        // Stored before: the first store's information document stays.
        R<TBStream> close(existing);
        return CloseStream(close);
    }
    // The digest pass moved the read position, so the buffer is rewound before the same bytes go
    // into the item.
    if (memory.SetPos64(0))
        return 1;
    if (_WriteItem(GetIterationsFolder(), item,
                   [&](TBStream& stream) { return TBStream::Copy(memory, stream); }))
        return 1;
    // Written after the content, so a failed content write leaves no information document behind.
    TBXmlDom info;
    info.name = u"Iteration";
    info.attributes.Set(TimeAttribute(), time.ToString());
    info.attributes.Set(UserAttribute(), GetUser());
    info.text = text;
    return _WriteItem(GetIterationsFolder(), item + u".xml",
                      [&](TBStream& stream)
                      { return TBXmlParser::Write(info, stream, TBXmlParser::kLayoutIndented, true); });
}

u32 TBCMRepository::GetIterationGraph(TBKey const& document, TBCMIterationGraph& out)
{
    R<TBStreamCursor> in;
    if (OpenRead(GetIterationGraphsFolder(), GraphItem(document), in, R<TBStreamCallback>()))
        return 1;
    u32 failed = out.FromXml(*in);
    R<TBStream> close(in);
    u32 closeFailed = CloseStream(close);
    return failed || closeFailed ? 1 : 0;
}

u32 TBCMRepository::SetIterationGraph(TBKey const& document, TBCMIterationGraph const& graph)
{
    return _WriteItem(GetIterationGraphsFolder(), GraphItem(document),
                      [&](TBStream& stream) { return graph.ToXml(stream); });
}

u32 TBCMRepository::RegisterWorkspace(TBString const& name)
{
    m_workspaceNames.LocateInsert(name);
    return 0;
}

u32 TBCMRepository::IsWorkspaceUnregistered(TBString const& name) const
{
    // 0 for a registered name and 1 for any other.
    return m_workspaceNames.Contains(name) ? 0 : 1;
}
