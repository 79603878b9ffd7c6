// The calling thread's error list: failing operations raise a record and return 1.
#pragma once

#include "TBStringList.h"
#include "TBTList.h"
#include "TBTypes.h"

class TBXmlDom;

// One error record, TBError::Error. source and id are NUL-terminated 8-bit texts that
// outlive the record (literals such as __FILE__, or interned texts).
struct TBErrorRecord
{
    char const* source;
    i32 line;
    char const* id;
    TBStringList args;
};
TB_RELOCATABLE(TBErrorRecord);

class TBError
{
public:
    typedef TBErrorRecord Error;
    typedef void (*ReportHandler)(TBError const& error);

    // Keeps the calling thread's errors from being raised while it lives, so that a
    // failure inside error handling never replaces the error being handled.
    class ReentryProtection
    {
    public:
        ReentryProtection();
        ~ReentryProtection();
        ReentryProtection(ReentryProtection const&) = delete;
        ReentryProtection& operator=(ReentryProtection const&) = delete;
    };

    TBError() = default;
    TBError(TBError const& other) = default;
    TBError& operator=(TBError const& other);

    TBTList<Error>& GetErrors() { return m_errors; }
    TBTList<Error> const& GetErrors() const { return m_errors; }

    // The calling thread's list, made on its first use and freed when the thread ends: copy it
    // to keep it longer.
    static TBError& GetCurrent() TB_UNDER_GLOBAL_LOCK;
    static TBInteger& GetSuppression();

    // Clears the current error and raises one record; append its arguments with <<.
    static TBStringList& Set(char const* source, int line, char const* id) TB_UNDER_GLOBAL_LOCK;
    // Appends a context record behind the earlier ones.
    static TBStringList& Add(char const* source, int line, char const* id);
    // Set with the system's text for errno as the first argument.
    static TBStringList& SetErrno(char const* source, int line, char const* id);

    // Per record: keys get module + "/Error." + id, texts the display text.
    void GetTexts(TBStringList& keys, TBStringList& texts) const;
    void GetMessages(TBStringList& texts) const;
    // The first text, or "Unknown error" for an empty list.
    TBString GetMessage() const;

    // The list as a "TBError" node with one "Error" child per record (attributes Source, Line
    // and ID, one "Arg" child per argument): how an error travels to a parent process and into
    // reports.
    u32 ToXml(TBXmlDom& node) const;
    // Replaces this list by the "Error" children of the node (its own name is not checked);
    // sources and ids are interned.
    u32 FromXml(TBXmlDom const& node);

    // The report hook: the top level shows errors through it. A null handler only records.
    static void SetReportHandler(ReportHandler handler);
    void Report() const;
    static void ReportCurrent();

    // A heap copy of the text's UTF-8 bytes that lives until the process ends; equal texts
    // share one copy. Null for the empty text.
    static char const* Intern(TBString const& text);

private:
    TBTList<Error> m_errors;
};

TB_RELOCATABLE(TBError);
