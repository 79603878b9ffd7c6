#include "TBError.h"

#include <cerrno>
#include <cstring>

namespace
{

// Per-thread state. Plain pointers and counters: nothing runs at thread exit, when the
// thread no longer holds the global lock.
thread_local TBError* tCurrent = nullptr;
thread_local TBInteger tSuppression = 0;

// Handed out instead of a record's arguments while errors are suppressed; nothing reads
// it, so it is emptied at each hand-out rather than left to grow.
TBStringList& Scratch()
{
    static TBStringList& scratch = *new TBStringList;
    scratch.RemoveAll();
    return scratch;
}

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
    TBString path = TBString::FromBytes(source, TBString::EncodingUTF8);
    int slash = path.ReverseFind(u'/');
    int backslash = path.ReverseFind(u'\\');
    TBString name = path.Mid((slash > backslash ? slash : backslash) + 1, -1);
    int dot = name.ReverseFind(u'.');
    return dot < 0 ? name : name.Mid(0, dot);
}

} // namespace

TBError::ReentryProtection::ReentryProtection()
{
    tSuppression++;
}

TBError::ReentryProtection::~ReentryProtection()
{
    tSuppression--;
}

TBError& TBError::GetCurrent()
{
    if (!tCurrent)
        tCurrent = new TBError;
    return *tCurrent;
}

TBInteger& TBError::GetSuppression()
{
    return tSuppression;
}

TBStringList& TBError::Set(char const* source, int line, char const* id)
{
    if (tSuppression)
        return Scratch();
    GetCurrent()._errors.RemoveAll();
    return Append(source, line, id);
}

TBStringList& TBError::Add(char const* source, int line, char const* id)
{
    if (tSuppression)
        return Scratch();
    ReentryProtection guard;
    return Append(source, line, id);
}

TBStringList& TBError::SetErrno(char const* source, int line, char const* id)
{
    // Clearing, appending and allocating below may all change errno.
    int saved = errno;
    if (tSuppression)
        return Scratch();
    ReentryProtection guard;
    GetCurrent()._errors.RemoveAll();
    TBStringList& args = Append(source, line, id);
    char buffer[256];
    char const* text = strerror_r(saved, buffer, sizeof buffer);
    args << TBString::FromBytes(text, TBString::EncodingUTF8);
    return args;
}

void TBError::GetTexts(TBStringList& keys, TBStringList& texts) const
{
    ReentryProtection guard;
    for (i32 i = 0; i < _errors.GetCount(); i++)
    {
        Error const& e = _errors[i];
        TBString module = ModuleOf(e.source);
        TBString key = u"Error." + TBString::FromBytes(e.id, TBString::EncodingUTF8);
        // Translated texts are not looked up yet: every record shows its untranslated form.
        TBString text = u"Error [" + module + u"/" + key + u"]";
        for (i32 n = 0; n < e.args.GetCount(); n++)
            text += u"\nArgument #" + TBString::FromInt(n + 1) + u" [" + e.args[n] + u"]";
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
        return u"Unknown error";
    return texts[0];
}
