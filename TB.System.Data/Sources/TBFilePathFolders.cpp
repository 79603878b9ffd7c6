#include "TBFilePath.h"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "TBBuildInfo.h"
#include "TBFilePathInternal.h"

using namespace TBFilePathInternal;

namespace
{

// The running file's path as the kernel gives it, taken before main: once the
// file is replaced on disk the link reads "<path> (deleted)".
std::string ReadExecutableLink()
{
    std::string text;
    if (ReadLink("/proc/self/exe", text) != 0)
        text.clear();
    return text;
}

std::string const& StartExecutableLink()
{
    static std::string const& link = *new std::string(ReadExecutableLink());
    return link;
}

// Taken at start-up, not at the first call.
[[maybe_unused]] std::string const& g_startExecutableLink = StartExecutableLink();

TBString ApplicationFolderName(TBString const& name, TBString const& workspace)
{
    // Each development workspace keeps its data apart from the released product's.
    if (name != u"Tallowbrook" || workspace.IsEmpty() || workspace == u"Production_KEB")
        return name;
    return name + u"." + workspace;
}

} // namespace

// ---- Well-known folders ----

TBFilePath TBFilePath::GetHomeDirectory()
{
    char const* home = getenv("HOME");
    if (home && *home)
        return TBFilePath(TBString::FromBytes(home, TBString::kEncodingUTF8));
    // No HOME (a service, a scrubbed environment): the account's home folder.
    long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? size_t(hint) : 1024);
    for (;;)
    {
        struct passwd entry;
        struct passwd* found = nullptr;
        int error = getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE && buffer.size() < (size_t(1) << 20))
        {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0 || !found || !found->pw_dir)
            return TBFilePath();
        return TBFilePath(TBString::FromBytes(found->pw_dir, TBString::kEncodingUTF8));
    }
}

TBFilePath TBFilePath::GetDocumentsDirectory()
{
    return GetHomeDirectory() + u"Documents";
}

TBFilePath TBFilePath::GetApplicationDataDirectory(TBString const& name)
{
    TBFilePath base;
    // Relative values are invalid and ignored, as the base-directory rules say.
    char const* data = getenv("XDG_DATA_HOME");
    if (data && data[0] == '/')
        base = TBFilePath(TBString::FromBytes(data, TBString::kEncodingUTF8));
    else
        base = GetHomeDirectory() + u".local/share";
    // The build workspace, from the build information the program carries.
    static TBString& workspace = *new TBString();
    if (workspace.IsEmpty())
        workspace = TBBuildInfo::GetValue(u"Workspace");
    return base + ApplicationFolderName(name, workspace);
}

TBString TBFilePath::ApplicationFolderNameForTesting(TBString const& name, TBString const& workspace)
{
    return ApplicationFolderName(name, workspace);
}

TBFilePath TBFilePath::GetTempDirectory()
{
    return TBFilePath(u"/tmp");
}

TBFilePath TBFilePath::GetExecutablePath()
{
    static TBFilePath& path = *new TBFilePath();
    if (path.IsEmpty())
    {
        std::string const& link = StartExecutableLink();
        TBString text;
        if (!FromUTF8(link.data(), link.size(), text))
            text = TBString::FromBytes(link.c_str(), TBString::kEncodingUTF8);
        text.Replace(TBString(u"/./"), TBString(u"/"));
        path = text;
    }
    return path;
}
