// A small program of the framework for the window tests. What it does follows its first argument:
//   bounds [left top right bottom]  opens the window "Main", prints the frame it got, sets the
//                                   given bounds, and closes it again; the settings keep them
#include "TBMain.h"
#include "TBStreamConsole.h"
#include "TBStreamWriter.h"
#include "TBWUIWindow.h"

namespace
{
void Print(TBString const& line)
{
    (void)TBStreamConsole::GetWriter().Write(line + u"\n");
}
} // namespace

int TBMain(TBTList<TBString> const& arguments)
{
    TBString const mode = arguments.GetCount() > 0 ? arguments[0] : TBString();
    if (mode == u"bounds")
    {
        TBWUIWindow* window = new TBWUIWindow(u"Main", TBWUIWindow::TypeMain, R<TBWUIContainer>());
        TBPlat::IRect frame;
        if (TBPlat::WinFrame(window->GetWindowRef(), frame) != 0)
            return 1;
        Print(u"frame " + TBString::FromInt(frame.x) + u" " + TBString::FromInt(frame.y) + u" " +
              TBString::FromInt(frame.w) + u" " + TBString::FromInt(frame.h));
        if (arguments.GetCount() == 5)
            window->SetBounds(TBRect(arguments[1].ToFloat(), arguments[2].ToFloat(), arguments[3].ToFloat(),
                                     arguments[4].ToFloat()));
        delete window;
        return 0;
    }
    Print(u"unknown mode " + mode);
    return 2;
}
