#include "TBErrorReporting.h"
#include "TBBuildInfo.h"
#include "TBConfiguration.h"
#include "TBCryptoSHA256.h"
#include "TBError.h"
#include "TBFilePath.h"
#include "TBIPV4.h"
#include "TBKey.h"
#include "TBSettings.h"
#include "TBStreamFile.h"
#include "TBStreamHttp.h"
#include "TBXmlDom.h"
#include "TBXmlParser.h"

#include <cstdlib>

namespace
{
// The product whose application-data folder holds the reports.
constexpr char16_t kProductName[] = u"Tallowbrook";
constexpr char16_t kReportFolder[] = u"ErrorReports";
constexpr char16_t kReportSuffix[] = u".Exception.xml";

// The value of "TBProcessID": set when a framework parent started this process and reads its
// error file back. getenv rather than a copied environment list: this also runs in the crash
// handler.
TBString ParentFileName()
{
    char const* value = getenv("TBProcessID");
    return value ? TBString::FromBytes(value, TBString::EncodingUTF8) : TBString();
}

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
    mSections.Add(writer);
    return 0;
}

TBString TBErrorReporting::GetReportPath()
{
    TBString parent = ParentFileName();
    if (!parent.IsEmpty())
    {
        return TBFilePath::GetTempDirectory() + parent;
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
    for (i32 i = 0; i < mSections.GetCount(); i++)
    {
        mSections[i](root);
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
}

u32 TBErrorReporting::Write(TBString const& kind)
{
    // Writing a report never replaces the error being handled.
    TBError::ReentryProtection guard;
    TBStreamFile file;
    if (file.OpenWrite(GetReportPath()))
    {
        return 0;
    }
    TBXmlDom root;
    Build(kind, root);
    if (TBXmlParser::Write(root, file, TBXmlParser::LayoutCompact, true))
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
    if (out.OpenWrite(output) || TBXmlParser::Write(root, out, TBXmlParser::LayoutCompact, true) ||
        out.Close())
    {
        return 1;
    }
    return 0;
}
