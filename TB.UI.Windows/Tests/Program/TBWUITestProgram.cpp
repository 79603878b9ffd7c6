// A small program of the framework for the window tests. What it does follows its first argument:
//   bounds [left top right bottom]  opens the window "Main", prints the frame it got, sets the
//                                   given bounds, and closes it again; the settings keep them
//   layout file left top right bottom
//                                   builds the window "Parity" at these bounds from the layout
//                                   file, shows it beside an empty window "Other", and runs the
//                                   main loop. It takes one command a line on its standard input
//                                   and answers each with lines ending in "ok" (or "error ..."):
//       journal               the test widgets' journal since the last time ("j " lines), and
//                             "close" for each Close of the window
//       state                 "state width height visible pending" once the display has answered
//                             (pending: views waiting to be drawn)
//       capture path          the window's content as the layer reads it back, saved as a PNG
//       usersize width height the window manager resizes the window (headless only)
//       where id              "where x y width height": the test widget's view in the content
//       cursor number         a widget asks for that cursor
//       busy milliseconds     the loop blocks this long inside a busy section ("busy" first)
//       quit
//   controller file                 builds the layout file's root element into a container with a
//                                   window controller, then compiles and runs a script with it;
//                                   prints what each step returned and the error records
#include "TBGlobalLock.h"
#include "TBGlobalUnlock.h"
#include "TBMain.h"
#include "TBPlatformTest.h"
#include "TBStreamConsole.h"
#include "TBStreamFile.h"
#include "TBStreamWriter.h"
#include "TBUIImageData.h"
#include "TBWUITestPaintedWidget.h"
#include "TBWUIWaitCursor.h"
#include "TBWUIController.h"
#include "TBWUITestWidgets.h"
#include "TBWUIWindow.h"
#include "TBWUIXml.h"
#include "TBXmlDom.h"
#include "TBXmlParser.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace
{
void Print(TBString const& line)
{
    (void)TBStreamConsole::GetWriter().Write(line + u"\n");
}

// Answers go out at once: the test waits for them.
void Answer(std::string const& line)
{
    fputs((line + "\n").c_str(), stdout);
    fflush(stdout);
}

std::string UTF8(TBString const& text)
{
    return TBFilePath(text).ToUTF8();
}

u32 SaveCapture(TBWUIWindowRef window, TBString const& path, std::string& error)
{
    std::vector<uint32_t> argb;
    int32_t width = 0;
    int32_t height = 0;
    if (TBPlat::WinCapture(window, argb, width, height) != 0)
    {
        error = TBPlat::LastError();
        return 1;
    }
    TBUIImageData image;
    if (image.Create(width, height) != 0)
        return 1;
    for (size_t i = 0; i < argb.size(); ++i)
        image.GetPixels()[i] = TBUIColor(argb[i]);
    TBStreamFile file;
    if (file.OpenWrite(path) != 0 || image.SavePNG(file) != 0 || file.Close() != 0)
    {
        error = "cannot write " + UTF8(path);
        return 1;
    }
    return 0;
}

// Carries the lines of the standard input over to the main thread.
class CommandReader : public TBEventSource
{
    TB_CLASS(CommandReader, TBEventSource)
public:
    CommandReader(R<TBWUIWindow> const& window, TBWUIXml const& xml) : m_window(window), m_xml(xml)
    {
        Connect(R<TBObject>(this), EventLine(), &CommandReader::OnLine, R<TBObject>());
        m_window->Connect(R<TBObject>(this), TBWUIWindow::EventClose(), &CommandReader::OnClose,
                          R<TBObject>());
    }

    static TBEvent EventLine() { return TBEvent(u"CommandReader::Line"); }

    // On a thread of its own; the end of the input quits.
    void Read()
    {
        char buffer[4096];
        for (;;)
        {
            bool const got = fgets(buffer, sizeof buffer, stdin) != nullptr;
            std::string line = got ? buffer : "quit";
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                line.pop_back();
            {
                TBGlobalLock lock;
                m_lines.Add(TBString::FromBytes(line.c_str(), TBString::kEncodingUTF8));
                PostMain(EventLine(), R<TBObject>(), false);
            }
            if (!got || line == "quit")
                break;
        }
        TBGlobalLock::FreeThreadStack();
    }

private:
    void OnClose(R<TBObject> const&, TBEvent const&, R<TBObject> const&) { TBWUITestJournal() << u"close"; }

    void OnLine(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
    {
        while (m_lines.GetCount() > 0)
        {
            TBString const line = m_lines[0];
            m_lines.Remove(0);
            Run(UTF8(line));
        }
    }

    void Run(std::string const& line)
    {
        std::string const verb = line.substr(0, line.find(' '));
        std::string const rest = line.size() > verb.size() ? line.substr(verb.size() + 1) : "";
        TBWUIWindowRef const window = m_window->GetWindowRef();
        std::string error;
        if (verb == "journal")
        {
            TBStringList& journal = TBWUITestJournal();
            for (; m_journalShown < journal.GetCount(); ++m_journalShown)
                Answer("j " + UTF8(journal[m_journalShown]));
        }
        else if (verb == "state")
        {
            if (TBPlat::Test::Sync() != 0)
                error = TBPlat::LastError();
            TBPlat::Test::WindowState state;
            if (error.empty() && TBPlat::Test::GetWindow(window, state) != 0)
                error = TBPlat::LastError();
            int pending = 0;
            for (uint64_t view : state.views)
            {
                TBPlat::Test::ViewState v;
                if (TBPlat::Test::GetView(view, v) == 0 && (v.drawQueued || !v.presented))
                    pending++;
            }
            if (error.empty())
                Answer("state " + std::to_string(state.content.w) + " " + std::to_string(state.content.h) +
                       " " + std::to_string(int(state.visible)) + " " + std::to_string(pending));
        }
        else if (verb == "capture")
            (void)SaveCapture(window, TBString::FromBytes(rest.c_str(), TBString::kEncodingUTF8), error);
        else if (verb == "usersize")
        {
            TBPlat::IRect content;
            int w = 0;
            int h = 0;
            if (sscanf(rest.c_str(), "%d %d", &w, &h) != 2 || TBPlat::WinContent(window, content) != 0 ||
                TBPlat::Test::UserSetFrame(window, TBPlat::IRect{content.x, content.y, w, h}) != 0)
                error = "usersize: " + TBPlat::LastError();
        }
        else if (verb == "where")
        {
            R<TBWUITestPaintedWidget> widget;
            widget.SafeSet(m_xml.GetWidget(TBString::FromBytes(rest.c_str(), TBString::kEncodingUTF8)));
            if (!widget)
                error = "no test widget " + rest;
            else
            {
                TBPlat::IRect const& f = widget->GetFrame();
                Answer("where " + std::to_string(f.x) + " " + std::to_string(f.y) + " " +
                       std::to_string(f.w) + " " + std::to_string(f.h));
            }
        }
        else if (verb == "cursor")
            m_window->SetCursor(atoi(rest.c_str()));
        else if (verb == "busy")
        {
            TBWUIBeginWaitCursor();
            Answer("busy");
            std::this_thread::sleep_for(std::chrono::milliseconds(atoi(rest.c_str())));
            TBWUIEndWaitCursor();
        }
        else if (verb == "quit")
            TBWUIQuit();
        else
            error = "unknown command " + line;
        Answer(error.empty() ? "ok" : "error " + error);
    }

    R<TBWUIWindow> m_window;
    TBWUIXml const& m_xml;
    TBTList<TBString> m_lines;
    i32 m_journalShown = 0;
};

int RunLayout(TBTList<TBString> const& arguments)
{
    if (arguments.GetCount() != 6)
    {
        Print(u"usage: layout file left top right bottom");
        return 2;
    }
    TBRect const bounds(arguments[2].ToFloat(), arguments[3].ToFloat(), arguments[4].ToFloat(),
                        arguments[5].ToFloat());
    TBWUIWindow* other = new TBWUIWindow(u"Other", TBWUIWindow::TypeMain, R<TBWUIContainer>());
    other->SetTitle(u"Other");
    other->SetBounds(TBRect(bounds.right + 20.0f, bounds.top, bounds.right + 120.0f, bounds.top + 100.0f));
    other->SetVisible(true);

    TBWUIWindow* window = new TBWUIWindow(u"Parity", TBWUIWindow::TypeMain, R<TBWUIContainer>());
    window->SetTitle(u"Parity");
    window->SetBounds(bounds);
    TBWUIXml xml;
    TBStreamFile file;
    if (file.OpenRead(arguments[1]) != 0 || xml.Parse(R<TBWUIContainer>(window), file) != 0)
    {
        Print(u"the layout failed: " + TBString::FromInt(TBError::GetCurrent().GetErrors().GetCount()) +
              u" errors");
        return 1;
    }
    window->SetVisible(true);

    TBObjectDeleteHandler<CommandReader> reader(new CommandReader(R<TBWUIWindow>(window), xml));
    CommandReader* r = reader.Get();
    std::thread thread([r] { r->Read(); });
    i32 const code = TBEventSource::RunMainLoop();
    {
        TBGlobalUnlock unlock;
        thread.join();
    }
    reader.Delete();
    delete window;
    delete other;
    return code == 0 ? 0 : 1;
}
} // namespace

void PrintErrors(std::string const& step, u32 result)
{
    TBTList<TBError::Error>& errors = TBError::GetCurrent().GetErrors();
    std::string line = step + " " + std::to_string(result);
    for (i32 i = 0; i < errors.GetCount(); i++)
        line += std::string(" ") + errors[i].id;
    Answer(line);
    for (i32 i = 0; i < errors.GetCount(); i++)
    {
        std::string record = std::string("error ") + errors[i].id;
        for (i32 k = 0; k < errors[i].args.GetCount(); k++)
            record += " " + UTF8(errors[i].args[k]);
        Answer(record);
    }
    errors.RemoveAll();
}

int RunController(TBTList<TBString> const& arguments)
{
    if (arguments.GetCount() != 2)
    {
        Print(u"usage: controller file");
        return 2;
    }
    TBStreamFile file;
    TBXmlDom element;
    if (file.OpenRead(arguments[1]) != 0 || TBXmlParser::Parse(file, element) != 0)
    {
        Print(u"the layout failed");
        return 1;
    }
    TBObjectDeleteHandler<TBWUITestContainer> root(new TBWUITestContainer(u"root", R<TBWUIContainer>()));
    TBWUIController controller;
    TBObjectDeleteHandler<TBWUITestEventCounter> created(new TBWUITestEventCounter);
    created->Watch(&controller, TBWUIController::EventCreate());
    u32 const result = controller.Create(u"Root", R<TBWUIContainer>(root.Get()), element, arguments[1]);
    Answer("create " + std::to_string(result) + " widgets " +
           std::to_string(controller.GetBuilder().GetWidgets().GetCount()) + " children " +
           std::to_string(root->GetChildren().GetCount()) + " callbacks " +
           std::to_string(controller.GetBuilder().GetCallbacks().GetCount()) + " created " +
           std::to_string(created->count));
    PrintErrors("create", result);
    R<TBScript> script;
    u32 const compiled = controller.CompileScript(u"method()", TBString(), script, 1);
    PrintErrors("compile", compiled);
    R<TBObject> value;
    u32 const ran = controller.RunScript(u"run()", TBWUIController::Objects(), &value, TBString());
    PrintErrors("run", ran);
    return 0;
}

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
    if (mode == u"layout")
        return RunLayout(arguments);
    if (mode == u"controller")
        return RunController(arguments);
    Print(u"unknown mode " + mode);
    return 2;
}
