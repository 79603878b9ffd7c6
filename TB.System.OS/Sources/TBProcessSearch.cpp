// Searching a stream for bytes, and the build information a program carries.
#include "TBProcess.h"

#include "TBBuildInfo.h"
#include "TBError.h"
#include "TBProcessSource.h"
#include "TBStreamBufferConst.h"
#include "TBStreamBufferMemory.h"
#include "TBStreamFile.h"
#include "TBXmlDom.h"
#include "TBXmlParser.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
constexpr u32 kSearchBufferSize = 4096;
constexpr u64 kMaxPosition = 0xFFFFFFFFull;
// The element of the build information; its tags are put together at run time, so that the
// program's own file holds them only inside the real fragment.
constexpr char kBuildInfoElement[] = "TBMN";

// Positions are 32-bit: a match beyond them could not be reported.
u32 PositionTooLarge(u32 start)
{
    TBError::Set(TBProcessSource, __LINE__, "SearchInFile.PositionTooLarge") << start;
    return 1;
}
} // namespace

u32 TBProcess::SearchInFile(TBStreamCursor& stream, u8 const* pattern, int length, u32 start, u32& found)
{
    found = start;
    if (length < 1)
        return 0;
    if (length > kMaxPatternLength)
    {
        TBError::Set(TBProcessSource, __LINE__, "SearchInFile.PatternTooLong") << length;
        return 1;
    }
    if (stream.SetPos64(start))
        return 1;
    // Longest proper prefix of the pattern that is also a suffix, per matched length: after a
    // mismatch the match goes on from there, so no occurrence is skipped ("<<TAG>", "aab" in
    // "aaab").
    std::vector<int> fallback(size_t(length) + 1, 0);
    for (int i = 1, k = 0; i < length; i++)
    {
        while (k > 0 && pattern[i] != pattern[k])
            k = fallback[size_t(k)];
        if (pattern[i] == pattern[k])
            k++;
        fallback[size_t(i) + 1] = k;
    }
    u8 buffer[kSearchBufferSize];
    u64 position = start;
    int matched = 0;
    for (;;)
    {
        u32 got = 0;
        if (stream.Read(buffer, sizeof buffer, &got))
            return 1;
        if (got == 0)
        {
            // The end of the stream: the record a read past it leaves.
            u8 byte;
            (void)stream.ReadSafe(&byte, 1);
            return 1;
        }
        for (u32 i = 0; i < got; i++, position++)
        {
            while (matched > 0 && buffer[i] != pattern[matched])
                matched = fallback[size_t(matched)];
            if (buffer[i] == pattern[matched])
                matched++;
            if (matched == length)
            {
                u64 first = position + 1 - u64(length);
                if (first > kMaxPosition)
                    return PositionTooLarge(start);
                found = u32(first);
                return 0;
            }
        }
        if (position > kMaxPosition + u64(length))
            return PositionTooLarge(start);
    }
}

u32 TBProcess::ReadBuildInfo(TBFilePath const& executable, TBXmlDom& dom)
{
    if (executable == TBFilePath::GetExecutablePath())
    {
        TBStreamBufferConst text(TBBuildInfo::Text, u32(strlen(TBBuildInfo::Text)));
        return TBXmlParser::Parse(text, dom);
    }
    TBStreamFile file;
    if (file.OpenRead(executable))
        return 1;
    return _ReadBuildInfo(file, dom);
}

u32 TBProcess::_ReadBuildInfo(TBStreamCursor& stream, TBXmlDom& dom)
{
    char startTag[sizeof kBuildInfoElement + 3];
    char endTag[sizeof kBuildInfoElement + 4];
    snprintf(startTag, sizeof startTag, "<%s>", kBuildInfoElement);
    snprintf(endTag, sizeof endTag, "</%s>", kBuildInfoElement);
    u32 begin = 0;
    u32 end = 0;
    if (SearchInFile(stream, (u8 const*)startTag, int(strlen(startTag)), 0, begin))
        return 1;
    if (SearchInFile(stream, (u8 const*)endTag, int(strlen(endTag)), begin, end))
        return 1;
    u64 count = u64(end) + strlen(endTag) - begin;
    if (stream.SetPos64(begin))
        return 1;
    TBStreamBufferMemory fragment;
    if (count > u64(INT_MAX) || TBStream::Copy(stream, fragment, int(count)))
        return 1;
    if (fragment.SetPos64(0))
        return 1;
    return TBXmlParser::Parse(fragment, dom);
}

namespace
{
u32 BuildInfoValue(TBXmlDom const& dom, char16_t const* name, TBString& out)
{
    for (i32 i = 0; i < dom.children.GetCount(); i++)
    {
        if (dom.children[i].name == name)
        {
            out = dom.children[i].text;
            return 0;
        }
    }
    TBError::Set(TBProcessSource, __LINE__, "GetVersion.Unknown");
    return 1;
}
} // namespace

u32 TBProcess::GetVersion(TBString& out, TBFilePath const& executable)
{
    TBXmlDom dom;
    if (ReadBuildInfo(executable, dom))
        return 1;
    return BuildInfoValue(dom, u"Version", out);
}

u32 TBProcess::GetVersion(TBString& out)
{
    TBXmlDom dom;
    TBStreamBufferConst text(TBBuildInfo::Text, u32(strlen(TBBuildInfo::Text)));
    if (TBXmlParser::Parse(text, dom))
        return 1;
    return BuildInfoValue(dom, u"Version", out);
}

u32 TBProcess::GetWorkspace(TBString& out, TBFilePath const& executable)
{
    TBXmlDom dom;
    if (ReadBuildInfo(executable, dom))
        return 1;
    return BuildInfoValue(dom, u"Workspace", out);
}
