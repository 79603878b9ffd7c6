// TBScreenshot <title> <file.png> [seconds]: waits (10 s unless told) for a shown window of
// exactly that title on the display named by DISPLAY, reads its content back from the X server
// and saves it as a PNG. Tests and the demo use it to see what a program they run shows.
#include "TBError.h"
#include "TBGlobalUnlock.h"
#include "TBMain.h"
#include "TBPlatScreenshot.h"
#include "TBPlatform.h"
#include "TBStreamConsole.h"
#include "TBStreamFile.h"
#include "TBStreamWriter.h"
#include "TBUIImageData.h"

#include <string>
#include <vector>

namespace
{
constexpr int kDefaultSeconds = 10;
constexpr int kMaxSeconds = 3600;

void Say(TBString const& line)
{
    (void)TBStreamConsole::GetWriter().Write(line + u"\n");
}
} // namespace

int TBMain(TBTList<TBString> const& arguments)
{
    if (arguments.GetCount() < 2 || arguments.GetCount() > 3)
    {
        Say(u"usage: TBScreenshot <title> <file.png> [seconds]");
        return 2;
    }
    int seconds = kDefaultSeconds;
    if (arguments.GetCount() == 3)
    {
        seconds = arguments[2].ToInt();
        seconds = seconds < 0 ? 0 : seconds > kMaxSeconds ? kMaxSeconds : seconds;
    }
    std::vector<uint32_t> argb;
    int32_t width = 0;
    int32_t height = 0;
    u32 captured = 0;
    // A title that could not fit whole is refused rather than matched cut.
    char title[1024];
    if (arguments[0].GetLength() * 3 + 1 > int(sizeof title))
    {
        Say(u"TBScreenshot: the title is too long");
        return 2;
    }
    arguments[0].ToBytes(title, int(sizeof title), TBString::kEncodingUTF8);
    {
        // Only plain data crosses the wait: the display is polled for the window meanwhile.
        TBGlobalUnlock unlock;
        captured = TBPlat::CaptureWindowByTitle(title, seconds * 1000, argb, width, height);
    }
    if (captured != 0)
    {
        TBError::Set(__FILE__, __LINE__, "Capture.NoWindow")
            << arguments[0] << TBString::FromBytes(TBPlat::LastError().c_str(), TBString::kEncodingUTF8);
        return 1;
    }
    TBUIImageData image;
    if (image.Create(width, height) != 0)
        return 1;
    TBUIColor* pixels = image.GetPixels();
    for (size_t i = 0; i < argb.size(); ++i)
        pixels[i] = TBUIColor(argb[i]);
    TBStreamFile file;
    if (file.OpenWriteSafe(arguments[1]) != 0 || image.SavePNG(file) != 0 || file.Close() != 0)
        return 1;
    return 0;
}
