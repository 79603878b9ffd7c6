#include "TBErrorReporting.h"
#include "TBBuildInfo.h"
#include "TBConfiguration.h"
#include "TBCryptoSHA256.h"
#include "TBError.h"
#include "TBFilePath.h"
#include "TBIPV4.h"
#include "TBKey.h"
#include "TBProcess.h"
#include "TBSettings.h"
#include "TBStreamBufferMemory.h"
#include "TBStreamFile.h"
#include "TBStreamHttp.h"
#include "TBXmlDom.h"
#include "TBXmlParser.h"

#include <cinttypes>
#include <cstdio>

namespace
{
// The product whose application-data folder holds the reports.
constexpr char16_t kProductName[] = u"Tallowbrook";
constexpr char16_t kReportFolder[] = u"ErrorReports";
constexpr char16_t kReportSuffix[] = u".Exception.xml";

TBString ExecutableSignature()
{
    TBStreamFile file;
    if (file.OpenRead(TBFilePath::GetExecutablePath()))
    {
        return TBString();
    }
    TBCryptoSHA256 digest;
    if (digest.FromStream(file))
    {
        return TBString();
    }
    TBString text;
    digest.ToString(text);
    return text;
}

TBString KiB(u64 bytes)
{
    char text[32];
    snprintf(text, sizeof text, "%" PRIu64, bytes >> 10);
    return TBString::FromBytes(text, TBString::kEncodingUTF8);
}

// Six digits after the point; the numeric locale is never changed, so the point is a point.
TBString Seconds(double seconds)
{
    char text[64];
    snprintf(text, sizeof text, "%.6f", seconds);
    return TBString::FromBytes(text, TBString::kEncodingUTF8);
}

void AddChild(TBXmlDom& root, char16_t const* name, TBString const& text)
{
    TBXmlDom& child = root.children.Add();
    child.name = name;
    child.text = text;
}
} // namespace

TBErrorReporting& TBErrorReporting::GetInstance()
{
    static TBErrorReporting& instance = *new TBErrorReporting;
    return instance;
}

u32 TBErrorReporting::AddSection(SectionWriter writer)
{
    m_sections.Add(writer);
    return 0;
}

TBString TBErrorReporting::GetReportPath()
{
    TBFilePath parent = TBProcess::GetErrorFilePath();
    if (!parent.IsEmpty())
    {
        return parent;
    }
    TBFilePath folder = TBFilePath::GetApplicationDataDirectory(kProductName) + kReportFolder;
    // Both folders when missing; a failure shows when the file is opened.
    (void)folder.CreateDir();
    TBKey key;
    key.Generate();
    TBString name;
    key.ToString(name);
    return folder + (name + kReportSuffix);
}

void TBErrorReporting::Build(TBString const& kind, TBXmlDom& root)
{
    root.Clear();
    root.name = u"Dump";
    root.attributes.Set(u"ID", kind);
    AddChild(root, u"Time", TBTime::Now().ToString());
    AddChild(root, u"Executable", TBFilePath::GetExecutablePath().GetName());
    TBString signature = ExecutableSignature();
    if (!signature.IsEmpty())
    {
        AddChild(root, u"ExecutableSignature", signature);
    }
    AddChild(root, u"Version", TBBuildInfo::GetValue(u"Version"));
    AddChild(root, u"Workspace", TBBuildInfo::GetValue(u"Workspace"));
    for (i32 i = 0; i < m_sections.GetCount(); i++)
    {
        m_sections[i](root);
    }
    // From here on each element replaces one a section may have added.
    root.SetChildValue(u"data-ws", TBConfiguration::GetDataWorkspace());
    root.SetChildValue(u"project-ws", TBConfiguration::GetProjectWorkspace());
    TBString hosts;
    (void)TBStreamHttp::GetAuthenticationHosts(hosts);
    root.SetChildValue(u"tallowbrook-user", hosts);
    root.SetChildValue(u"deployment-id",
                       TBSettings::Get(u"Identification", u"Attributes")->strings.Get(u"deployment-id"));
    TBString host;
    TBIPV4::GetHostName(host);
    root.SetChildValue(u"hostname", host);
    // Figures the statistics cannot give stay 0.
    TBProcessStats stats;
    (void)TBProcess::GetStats(stats);
    root.SetChildValue(u"mem-virtual-size", KiB(stats.virtualSize));
    root.SetChildValue(u"mem-resident-size", KiB(stats.residentSize));
    root.SetChildValue(u"total-virtual-size", KiB(stats.totalVirtualSize));
    root.SetChildValue(u"total-virtual-used", KiB(stats.totalVirtualUsed));
    root.SetChildValue(u"cpu-time", Seconds(stats.processorTime));
    TBTime start = stats.startTime.IsNull() ? TBProcess::GetStartTime() : stats.startTime;
    float elapsed = TBTime::Now() - start;
    // A clock set back gives 0, not a negative time.
    root.SetChildValue(u"elapsed-time", Seconds(elapsed > 0.0f ? elapsed : 0.0));
    root.SetChildValue(u"low-memory", TBProcess::IsLowMemory() ? u"true" : u"false");
}

u32 TBErrorReporting::Write(TBString const& kind)
{
    // Writing a report never replaces the error being handled.
    TBError::ReentryProtection guard;
    TBXmlDom root;
    if (!TBProcess::GetErrorFilePath().IsEmpty())
    {
        // The file the parent reads back: replaced, never written through a link.
        Build(kind, root);
        (void)TBProcess::WriteErrorFile(root);
        return 0;
    }
    // Made whole before the file is: a report cut short (a crash report's time limit, another
    // fault while it is made) leaves no empty file behind.
    Build(kind, root);
    TBStreamBufferMemory text;
    if (TBXmlParser::Write(root, text, TBXmlParser::kLayoutCompact, true))
    {
        return 0;
    }
    TBStreamFile file;
    if (file.OpenWrite(GetReportPath()))
    {
        return 0;
    }
    if (text.GetSize64() > 0 && file.Write(text.GetData(), u32(text.GetSize64())))
    {
        return 0;
    }
    (void)file.Close();
    return 0;
}

u32 TBErrorReporting::AnalyzeLog(TBString const& input, TBString const& output)
{
    TBXmlDom root;
    {
        TBStreamFile in;
        if (in.OpenRead(input) || TBXmlParser::Parse(in, root) || in.Close())
        {
            return 1;
        }
    }
    TBStreamFile out;
    if (out.OpenWrite(output) || TBXmlParser::Write(root, out, TBXmlParser::kLayoutCompact, true) ||
        out.Close())
    {
        return 1;
    }
    return 0;
}
