// Error reports: the ".Exception.xml" file a crash leaves behind, describing the program, its
// build, its workspaces, its memory and time figures and the sections other units add (the
// event log's "event-log"); and the "/AnalyzeLog" mode that reads a report back.
#pragma once

#include "TBObject.h"
#include "TBString.h"
#include "TBTList.h"
#include "TBTypes.h"

class TBXmlDom;

class TBErrorReporting : public TBObject
{
    TB_CLASS(TBErrorReporting, TBObject)

public:
    // Adds its elements to the report's root.
    typedef void (*SectionWriter)(TBXmlDom& root);

    // Process-wide, made on first use, never destroyed.
    static TBErrorReporting& GetInstance();

    // Writers are called in the order they were added.
    u32 AddSection(SectionWriter writer);
    // Writes a report whose root "Dump" has the attribute ID = kind, to "/tmp/<TBProcessID>"
    // when the process is the child of a framework parent, else to a new file
    // "<key>.Exception.xml" in "ErrorReports" of the application-data folder. Best effort: a
    // report that cannot be written is skipped, and the result is 0 either way.
    u32 Write(TBString const& kind);
    // Builds the report's tree without writing it.
    void Build(TBString const& kind, TBXmlDom& root);
    // Reads the report at input and writes it again, with the declaration, to output.
    [[nodiscard]] u32 AnalyzeLog(TBString const& input, TBString const& output);

    // Where Write puts its report: a new name on each call unless TBProcessID is set.
    static TBString GetReportPath();

private:
    TBErrorReporting() = default;

    TBTList<SectionWriter> m_sections;
};
