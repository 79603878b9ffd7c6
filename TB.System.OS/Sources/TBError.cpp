#include "TBError.h"
#include "TBEventLog.h"
#include "TBStringNLS.h"
#include "TBTDictionary.h"
#include "TBTThreadValue.h"
#include "TBXmlDom.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace
{
// GNU strerror_r writes at most this much when it uses the buffer.
const int kErrnoTextBytes = 256;

// Both are freed when a framework thread fires "TBThread::End".
TBTThreadValue<TBError>& CurrentErrors()
{
    static TBTThreadValue<TBError>& value = *new TBTThreadValue<TBError>(true);
    return value;
}

TBTThreadValue<TBInteger>& Suppressions()
{
    static TBTThreadValue<TBInteger>& value = *new TBTThreadValue<TBInteger>(true);
    return value;
}

// Handed out instead of a record's arguments while errors are suppressed; nothing reads
// it, so it is emptied at each hand-out rather than left to grow.
TBStringList& Scratch()
{
    static TBStringList& scratch = *new TBStringList;
    scratch.RemoveAll();
    return scratch;
}

void IgnoreReport(TBError const&)
{
}

TBError::ReportHandler sReportHandler = &IgnoreReport;

TBStringList& Append(char const* source, int line, char const* id)
{
    TBError::Error& e = TBError::GetCurrent().GetErrors().Add();
    e.source = source;
    e.line = line;
    e.id = id;
    return e.args;
}

// The last component of the source path without its extension: "TBThread" for
// ".../TBThread.cpp". It names the file of the error's translated texts.
TBString ModuleOf(char const* source)
{
    TBString path = TBString::FromBytes(source, TBString::kEncodingUTF8);
    int slash = path.ReverseFind(u'/');
    int backslash = path.ReverseFind(u'\\');
    TBString name = path.Mid((slash > backslash ? slash : backslash) + 1, -1);
    int dot = name.ReverseFind(u'.');
    return dot < 0 ? name : name.Mid(0, dot);
}
} // namespace

TBError::ReentryProtection::ReentryProtection()
{
    GetSuppression()++;
}

TBError::ReentryProtection::~ReentryProtection()
{
    GetSuppression()--;
}

TBError& TBError::operator=(TBError const& other)
{
    if (&other != this)
    {
        m_errors = other.m_errors;
    }
    return *this;
}

TBError& TBError::GetCurrent()
{
    return CurrentErrors().Value();
}

TBInteger& TBError::GetSuppression()
{
    return Suppressions().Value();
}

TBStringList& TBError::Set(char const* source, int line, char const* id)
{
    if (GetSuppression())
    {
        return Scratch();
    }
    GetCurrent().m_errors.RemoveAll();
    return Append(source, line, id);
}

TBStringList& TBError::Add(char const* source, int line, char const* id)
{
    if (GetSuppression())
    {
        return Scratch();
    }
    ReentryProtection guard;
    return Append(source, line, id);
}

TBStringList& TBError::SetErrno(char const* source, int line, char const* id)
{
    // Clearing, appending and allocating below may all change errno.
    int saved = errno;
    if (GetSuppression())
    {
        return Scratch();
    }
    ReentryProtection guard;
    GetCurrent().m_errors.RemoveAll();
    TBStringList& args = Append(source, line, id);
    char buffer[kErrnoTextBytes];
    char const* text = strerror_r(saved, buffer, sizeof buffer);
    args << TBString::FromBytes(text, TBString::kEncodingUTF8);
    return args;
}

void TBError::GetTexts(TBStringList& keys, TBStringList& texts) const
{
    ReentryProtection guard;
    for (i32 i = 0; i < m_errors.GetCount(); i++)
    {
        Error const& e = m_errors[i];
        TBString module = ModuleOf(e.source);
        TBString key = u"Error." + TBString::FromBytes(e.id, TBString::kEncodingUTF8);
        TBString lookup = key;
        TBString text = TBStringNLS(module, lookup, TBString());
        if (text.IsEmpty())
        {
            text = u"Error [" + module + u"/" + key + u"]";
            for (i32 n = 0; n < e.args.GetCount(); n++)
            {
                text += u"\nArgument #" + TBString::FromInt(n + 1) + u" [" + e.args[n] + u"]";
            }
        }
        else
        {
            text = TBStringFormat(e.args, text);
        }
        texts << text;
        keys << module + u"/" + key;
    }
}

void TBError::GetMessages(TBStringList& texts) const
{
    TBStringList keys;
    GetTexts(keys, texts);
}

TBString TBError::GetMessage() const
{
    TBStringList texts;
    GetMessages(texts);
    if (texts.GetCount() == 0)
    {
        return u"Unknown error";
    }
    return texts[0];
}

u32 TBError::ToXml(TBXmlDom& node) const
{
    ReentryProtection guard;
    node.Clear();
    node.name = u"TBError";
    for (i32 i = 0; i < m_errors.GetCount(); i++)
    {
        Error const& e = m_errors[i];
        TBXmlDom& child = node.children.Add();
        child.name = u"Error";
        child.attributes.Set(u"Source", TBString::FromBytes(e.source, TBString::kEncodingUTF8));
        child.attributes.Set(u"Line", TBString::FromInt(e.line));
        child.attributes.Set(u"ID", TBString::FromBytes(e.id, TBString::kEncodingUTF8));
        for (i32 n = 0; n < e.args.GetCount(); n++)
        {
            TBXmlDom& arg = child.children.Add();
            arg.name = u"Arg";
            arg.text = e.args[n];
        }
    }
    return 0;
}

u32 TBError::FromXml(TBXmlDom const& node)
{
    m_errors.RemoveAll();
    for (i32 i = 0; i < node.children.GetCount(); i++)
    {
        TBXmlDom const& child = node.children[i];
        if (child.name != u"Error")
        {
            continue;
        }
        Error& e = m_errors.Add();
        // The XML comes from another process: a record without a source or id still gets
        // texts, never a null pointer.
        char const* source = Intern(child.attributes.Get(u"Source"));
        char const* id = Intern(child.attributes.Get(u"ID"));
        e.source = source ? source : "";
        e.id = id ? id : "";
        e.line = child.attributes.Get(u"Line").ToInt();
        for (i32 n = 0; n < child.children.GetCount(); n++)
        {
            if (child.children[n].name == u"Arg")
            {
                e.args << child.children[n].text;
            }
        }
    }
    return 0;
}

void TBError::SetReportHandler(ReportHandler handler)
{
    sReportHandler = handler;
}

void TBError::Report() const
{
    ReentryProtection guard;
    // Made before the handler runs and recorded once it has returned.
    TBEventLog entry(*this);
    if (sReportHandler != nullptr)
    {
        sReportHandler(*this);
    }
}

void TBError::ReportCurrent()
{
    GetCurrent().Report();
}

char const* TBError::Intern(TBString const& text)
{
    if (text.IsEmpty())
    {
        return nullptr;
    }
    static TBTDictionary<TBString, TBPointer>& table = *new TBTDictionary<TBString, TBPointer>();
    int found = 0;
    TBPointer stored = table.Get(text, found);
    if (found)
    {
        return static_cast<char const*>(stored);
    }
    // The whole text: up to 3 bytes a unit (a surrogate pair takes 4 for 2 units), plus the end.
    u64 size = (u64)text.GetLength() * 3 + 1;
    if (size > (u64)INT32_MAX)
    {
        // Ids and source paths are short; a text this long is cut rather than overflow the size.
        size = (u64)INT32_MAX;
    }
    char* copy = static_cast<char*>(malloc((size_t)size));
    if (copy == nullptr)
    {
        // Callers take null as "no text"; nothing is stored, so a later call may still succeed.
        return nullptr;
    }
    text.ToBytes(copy, (int)size, TBString::kEncodingUTF8);
    table.Set(text, copy);
    return copy;
}
