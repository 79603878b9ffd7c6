// The error-file protocol between a parent and the child programs it starts.
#include "TBProcess.h"

#include "TBError.h"
#include "TBGlobalUnlock.h"
#include "TBProcessSource.h"
#include "TBStreamBufferConst.h"
#include "TBStreamBufferMemory.h"
#include "TBSystemDataInternal.h"
#include "TBSystemOSInternal.h"
#include "TBXmlDom.h"
#include "TBXmlParser.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr char kErrorFolder[] = "/tmp";
// An error file is a list of records or a crash report; anything larger is not read.
constexpr size_t kMaxErrorFileSize = 16 * 1024 * 1024;
} // namespace

// Looks for the file named by this start's key, removes it and turns its records into the current
// errors. Returns 0 when there is no file or it is not a regular file of our own user; otherwise
// 1, even if the content is empty or unreadable as records.
u32 TBProcess::_ReadErrorFile(int code)
{
    TBString keyText;
    m_key.ToString(keyText);
    std::string path = std::string(kErrorFolder) + "/" + TBStringToUTF8(keyText);
    std::string bytes;
    bool exists = false;
    bool readable = false;
    {
        TBGlobalUnlock unlock;
        // Never through a link, never blocking on a fifo, and only a file of our own user:
        // anyone may create names in the folder.
        int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
        {
            exists = true;
            struct stat st;
            // An oversized file of the child is its failure all the same, without records.
            if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid())
                readable = true;
            if (readable && u64(st.st_size) <= kMaxErrorFileSize)
            {
                char buffer[4096];
                for (;;)
                {
                    ssize_t n = read(fd, buffer, sizeof buffer);
                    if (n < 0 && errno == EINTR)
                        continue;
                    // Half a text is of no use: it is dropped, and the failure is then reported
                    // without records.
                    if (n < 0)
                        bytes.clear();
                    if (n <= 0)
                        break;
                    // The size was taken before reading and the file may have grown since, so the
                    // limit is checked again for each block.
                    if (bytes.size() + size_t(n) > kMaxErrorFileSize)
                    {
                        bytes.clear();
                        break;
                    }
                    bytes.append(buffer, size_t(n));
                }
            }
            close(fd);
        }
        else
        {
            // Any other failure means that something has the name, for instance a link refused by
            // O_NOFOLLOW. It is removed below as well; unlink takes away the link, not its target.
            exists = errno != ENOENT;
        }
        if (exists)
            unlink(path.c_str());
    }
    if (!exists || !readable)
        return 0;

    TBXmlDom root;
    u32 parsed;
    {
        // Errors from parsing a damaged file must not mix with the caller's error list.
        TBError::ReentryProtection quiet;
        TBStreamBufferConst stream(bytes.data(), u32(bytes.size()));
        parsed = TBXmlParser::Parse(stream, root);
    }
    TBError records;
    if (parsed == 0 && root.name == u"TBError")
        (void)records.FromXml(root);
    if (records.GetErrors().GetCount() > 0)
    {
        // This replaces the whole current list, so the record with the return code has to be added
        // afterwards.
        TBError::GetCurrent() = records;
        TBError::Add(TBProcessSource, __LINE__, "Wait.ProcessExceptionWithReturnCode") << code;
    }
    else
    {
        TBError::Set(TBProcessSource, __LINE__, "Wait.ProcessExceptionErrorFileWithNoContent") << code;
    }
    return 1;
}

// The child's side of the protocol: gives the path where the parent will look, or an empty path
// when the variable is missing or is no plain file name.
TBFilePath TBProcess::GetErrorFilePath()
{
    char const* value = getenv("TBProcessID");
    // The value names a file in the folder, nothing else.
    if (value == nullptr || *value == 0 || strchr(value, '/') != nullptr || strcmp(value, ".") == 0 ||
        strcmp(value, "..") == 0)
        return TBFilePath();
    TBString name;
    if (!TBFilePath::FromUTF8(value, strlen(value), name))
        return TBFilePath();
    return TBFilePath(TBString::FromBytes(kErrorFolder, TBString::kEncodingUTF8)) + name;
}

// Called in the child to leave its errors for the parent's Wait. Fails when the environment names
// no error file.
u32 TBProcess::WriteErrorFile(TBXmlDom const& root)
{
    TBFilePath path = GetErrorFilePath();
    if (path.IsEmpty())
    {
        TBError::Set(TBProcessSource, __LINE__, "WriteErrorFile.NoParent");
        return 1;
    }
    // The text is built in memory first, so a failure to write the XML creates no file, which the
    // parent would take for an error report.
    TBStreamBufferMemory text;
    if (TBXmlParser::Write(root, text, TBXmlParser::kLayoutCompact, true))
        return 1;
    std::string name = path.ToUTF8();
    int error = 0;
    {
        TBGlobalUnlock unlock;
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
        {
            error = errno;
        }
        else
        {
            u64 written = 0;
            error = TBWriteAll(fd, text.GetData(), text.GetSize64(), written);
            // close can report a write error that came late; an earlier error is kept, as it is
            // the cause.
            if (close(fd) != 0 && error == 0)
                error = errno;
        }
    }
    if (error)
    {
        TBRaiseErrno(TBProcessSource, __LINE__, "WriteErrorFile.open", error) << path;
        return 1;
    }
    return 0;
}
