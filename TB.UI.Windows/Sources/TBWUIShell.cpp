#include "TBWUIShell.h"
#include "TBDesktop.h"
#include "TBError.h"
#include "TBFilePath.h"
#include "TBGlobalUnlock.h"
#include "TBPlatform.h"
#include "TBStringNLS.h"

#include <cerrno>
#include <string>

namespace
{
constexpr char kAlertButton[] = "OK";

// Never destroyed: the exit path may still read it.
TBString& Clipboard()
{
    static TBString& clipboard = *new TBString;
    return clipboard;
}
} // namespace

u32 TBWUIShell::OpenFile(TBString const& url)
{
    std::string const text = TBFilePath(url).ToUTF8();
    // An empty text, or one the opener would read as an option, reaches no program.
    if (!TBPlat::CanOpen(text))
    {
        TBError::Set(__FILE__, __LINE__, "OpenFile.LSOpenFromURLSpec") << url << i32(EINVAL);
        return 1;
    }
    u32 result;
    int32_t status = 0;
    {
        // The layer's wait hooks release the lock too; nested, this costs nothing.
        TBGlobalUnlock unlock;
        result = TBPlat::OpenWithSystem(text, status);
        if (result != 0)
            result = TBPlat::OpenWithBrowser(text, status);
    }
    if (result == 0)
        return 0;

    TBString failedKey(u"Failed/Launch/Safari");
    TBString titleKey(u"Error");
    TBPlat::AlertSpec spec;
    spec.level = TBPlat::AlertLevel::Stop;
    spec.title = TBFilePath(TBStringNLS(u"TBWUIShell", titleKey)).ToUTF8();
    spec.text = TBFilePath(TBStringNLS(u"TBWUIShell", failedKey)).ToUTF8();
    spec.buttons.push_back(kAlertButton);
    spec.parent = TBDesktop::GetMainWindow();
    {
        TBGlobalUnlock unlock;
        int32_t pressed = -1;
        // Nothing to do with the answer, and an alert that cannot show changes nothing: the
        // record below says what failed.
        (void)TBPlat::Alert(spec, pressed);
    }
    TBError::Set(__FILE__, __LINE__, "OpenFile.LSOpenFromURLSpec") << url << i32(status);
    return 1;
}

u32 TBWUIShell::StartProgram(TBFilePath const& program)
{
    std::string const path = program.ToUTF8();
    if (path.find('/') == std::string::npos)
    {
        TBError::Set(__FILE__, __LINE__, "StartProgram.NotAPath") << program;
        return 1;
    }
    u32 result;
    int32_t status = 0;
    {
        TBGlobalUnlock unlock;
        result = TBPlat::StartDetached(path, status);
    }
    if (result == 0)
        return 0;
    TBError::Set(__FILE__, __LINE__, "StartProgram.posix_spawn") << program << i32(status);
    return 1;
}

u32 TBWUIShell::SetClipboard(TBString const& text)
{
    Clipboard() = text;
    return 0;
}

u32 TBWUIShell::GetClipboard(TBString& out)
{
    out = Clipboard();
    return 0;
}
