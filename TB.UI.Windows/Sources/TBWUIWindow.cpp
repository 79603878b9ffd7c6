#include "TBWUIWindow.h"
#include "TBDesktop.h"
#include "TBError.h"
#include "TBEventRegister.h"
#include "TBPlatform.h"
#include "TBSettings.h"
#include "TBStreamConsole.h"
#include "TBStreamWriter.h"
#include "TBUIImage.h"
#include "TBUIPainterGDI_TB.h"
#include "TBWUIAutomation.h"
#include "TBWUIDialogApplication.h"
#include "TBWUIKeyboard.h"
#include "TBWUIThreadLock.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr char16_t kEventLosedFocus[] = u"TBWUIWindow::LosedFocus";
constexpr char16_t kEventClose[] = u"TBWUIWindow::Close";
constexpr char16_t kEventMenu[] = u"TBWUIWindow::Menu";
const TBEventRegister kRegisterLosedFocus(u"TBWUIWindow", u"LosedFocus", TBEvent(kEventLosedFocus));
const TBEventRegister kRegisterClose(u"TBWUIWindow", u"Close", TBEvent(kEventClose));
const TBEventRegister kRegisterMenu(u"TBWUIWindow", u"Menu", TBEvent(kEventMenu));

// Inside the constructor and the destructor no override runs, so every window reads and
// writes its bounds under the base class's name.
constexpr char16_t kSettingsDomain[] = u"TBWUIWindow";
// Where a new window first appears, before its bounds are set.
constexpr TBPlat::IRect kInitialContent{50, 50, 400, 400};
// Without saved bounds: a share of the desktop for main windows, a fixed size for the others.
constexpr float kMainShare = 0.8f;
constexpr i32 kOtherWidth = 100;
constexpr i32 kOtherHeight = 50;
// The fixed buffers the desktop's requests were read into.
constexpr i32 kMaxPathBytes = 2048;
constexpr i32 kMaxURLBytes = 1023;

constexpr uint32_t kHandledKinds =
    TBPlat::KindMask(TBPlat::EventKind::WindowBounds) | TBPlat::KindMask(TBPlat::EventKind::WindowClose) |
    TBPlat::KindMask(TBPlat::EventKind::WindowDeactivate) | TBPlat::KindMask(TBPlat::EventKind::KeyDown) |
    TBPlat::KindMask(TBPlat::EventKind::KeyRepeat) | TBPlat::KindMask(TBPlat::EventKind::KeyUp) |
    TBPlat::KindMask(TBPlat::EventKind::MouseDown) | TBPlat::KindMask(TBPlat::EventKind::MouseUp) |
    TBPlat::KindMask(TBPlat::EventKind::MouseMove) | TBPlat::KindMask(TBPlat::EventKind::MouseDrag) |
    TBPlat::KindMask(TBPlat::EventKind::MouseWheel);

struct Globals
{
    TBTHashtable<R<TBWUIWindow>> mainWindows;
    TBTHashtable<R<TBWUIWindow>> floatingWindows;
    TBWUIWindowRef mainNative = 0;
};

// Never destroyed: windows may go during exit.
Globals& GetGlobals()
{
    static Globals& globals = *new Globals;
    return globals;
}

// Clamped before the conversion: a NaN or huge value must not become undefined behaviour.
i32 ToInt(float value)
{
    if (!(value == value))
        return 0;
    return i32(std::clamp(value, -1.0e9f, 1.0e9f));
}

std::string ToUTF8(TBString const& text)
{
    return TBFilePath(text).ToUTF8();
}

// The layer's window rectangle of a (left, top, right, bottom) rectangle.
TBPlat::IRect ToIRect(TBRect const& r)
{
    return TBPlat::IRect{ToInt(r.left), ToInt(r.top), ToInt(r.right - r.left), ToInt(r.bottom - r.top)};
}
} // namespace

TBWUIWindow::TBWUIWindow(TBString const& name, i32 type, R<TBWUIContainer> const& parent,
                         R<TBWUIWindow> const& owner)
    : TBWUIContainer(name, parent), m_contentWidth(0.0f), m_contentHeight(0.0f), m_window(0), m_type(type),
      m_handler(0), m_centred(false), m_closeOnEscape(false)
{
    SetNLSContext(name);
    m_title = GetNLSText(u"Title", TBString());

    m_window = TBPlat::WinCreate(
        type == TypeFloating ? TBPlat::WindowStyle::Bare : TBPlat::WindowStyle::Framed, kInitialContent);
    if (m_window == 0)
    {
        // Without a native window every operation on it does nothing; the console says why.
        (void)TBStreamConsole::GetWriter().Write(
            u"## TBWUIWindow \"" + name + u"\": no native window: " +
            TBString::FromBytes(TBPlat::LastError().c_str(), TBString::kEncodingUTF8) + u"\n");
    }
    else
    {
        m_handler =
            TBPlat::AddHandler(TBPlat::Target::Window, m_window, kHandledKinds, &TBWUIWindow::_OnEvent, this);
        TBPlat::IRect content;
        if (TBPlat::WinContent(m_window, content) == 0)
        {
            m_contentWidth = float(content.w);
            m_contentHeight = float(content.h);
        }
        if (owner && owner->m_window != 0)
            (void)TBPlat::WinSetOwner(m_window, owner->m_window, false); // hints only
        UpdateTitle();
    }

    if (type != TypeFloating)
    {
        TBSettings* settings = TBSettings::Get(kSettingsDomain, name);
        int hasLeft = 0;
        int hasTop = 0;
        int hasRight = 0;
        int hasBottom = 0;
        i32 left = settings->integers.Get(u"left", hasLeft);
        i32 top = settings->integers.Get(u"top", hasTop);
        i32 const right = settings->integers.Get(u"right", hasRight);
        i32 const bottom = settings->integers.Get(u"bottom", hasBottom);
        TBRect const desktop = GetDesktopRect();
        float const desktopWidth = desktop.right - desktop.left;
        float const desktopHeight = desktop.bottom - desktop.top;
        i64 width = hasRight           ? i64(right) - left
                    : type == TypeMain ? ToInt(desktopWidth * kMainShare)
                                       : kOtherWidth;
        i64 height = hasBottom          ? i64(bottom) - top
                     : type == TypeMain ? ToInt(desktopHeight * kMainShare)
                                        : kOtherHeight;
        width = std::min<i64>(width, ToInt(desktopWidth));
        height = std::min<i64>(height, ToInt(desktopHeight));
        top = std::max(top, ToInt(desktop.top));
        SetBounds(TBRect(float(left), float(top), float(left + width), float(top + height)));
        if (!hasLeft || !hasTop)
        {
            // The reason of a failure is the layer's: nothing to add.
            m_centred = m_window != 0 && TBPlat::WinCenter(m_window) == 0;
            SetLayoutDirty(false);
        }
    }

    Globals& g = GetGlobals();
    if (g.mainNative == 0)
    {
        g.mainNative = m_window;
        TBDesktop::SetMainWindow(m_window);
    }
    if (type == TypeMain)
        g.mainWindows.Insert(R<TBWUIWindow>(this));
    else if (type == TypeFloating)
        g.floatingWindows.Insert(R<TBWUIWindow>(this));
}

TBWUIWindow::~TBWUIWindow()
{
    TBWUIThreadLock lock;
    (void)DeleteChildren();
    Globals& g = GetGlobals();
    g.mainWindows.Remove(R<TBWUIWindow>(this));
    g.floatingWindows.Remove(R<TBWUIWindow>(this));
    if (m_window != 0)
    {
        TBPlat::IRect frame;
        if (TBPlat::WinFrame(m_window, frame) == 0)
        {
            TBSettings* settings = TBSettings::Get(kSettingsDomain, GetName());
            settings->integers.Set(u"left", frame.x);
            settings->integers.Set(u"right", frame.x + frame.w);
            settings->integers.Set(u"top", frame.y);
            settings->integers.Set(u"bottom", frame.y + frame.h);
        }
        if (g.mainNative == m_window)
        {
            g.mainNative = 0;
            TBDesktop::SetMainWindow(0);
        }
        // A close or bounds change still queued must not reach a deleted window.
        TBPlat::RemoveHandler(m_handler);
        TBPlat::WinDestroy(m_window);
    }
    m_attached.Delete();
}

TBEvent TBWUIWindow::EventLosedFocus()
{
    return TBEvent(kEventLosedFocus);
}

TBEvent TBWUIWindow::EventClose()
{
    return TBEvent(kEventClose);
}

TBEvent TBWUIWindow::EventMenu()
{
    return TBEvent(kEventMenu);
}

void TBWUIWindow::SetBounds(TBRect const& bounds)
{
    UpdateLayout();
    // The layer reports the change before it returns: the content size and the layout follow.
    // Only an unknown window fails, and then there is nothing to move.
    if (m_window != 0)
        (void)TBPlat::WinSetFrame(m_window, ToIRect(bounds));
    SetLayoutDirty(false);
}

void TBWUIWindow::AdjustSize(bool growOnly)
{
    TBVector2 const minimum = GetMinSize();
    // Never smaller than what the content needs, neither by the program nor by the user, but
    // no larger than the desktop. A window that grows to it reports its new size before this
    // returns.
    if (m_window != 0)
    {
        TBRect const desktop = GetDesktopRect();
        i32 const width = std::min(ToInt(std::ceil(minimum.x)), ToInt(desktop.right - desktop.left));
        i32 const height = std::min(ToInt(std::ceil(minimum.y)), ToInt(desktop.bottom - desktop.top));
        (void)TBPlat::WinSetMinSize(m_window, std::max(1, width), std::max(1, height));
    }
    TBVector2 size = minimum;
    bool resize = true;
    if (growOnly)
    {
        size.x = std::max(m_contentWidth, minimum.x);
        size.y = std::max(m_contentHeight, minimum.y);
        resize = size.x != m_contentWidth || size.y != m_contentHeight;
    }
    else if (minimum.x == m_contentWidth && minimum.y == m_contentHeight)
        resize = false;
    else
    {
        m_contentWidth = minimum.x;
        m_contentHeight = minimum.y;
    }
    if (resize && m_window != 0)
    {
        // The frame keeps its origin; then the whole window must fit the desktop.
        if (TBPlat::WinSetContentSize(m_window, ToInt(size.x), ToInt(size.y)) != 0)
            return;
        TBRect const desktop = GetDesktopRect();
        TBPlat::IRect frame;
        if (TBPlat::WinFrame(m_window, frame) != 0)
            return;
        frame.w = std::min(frame.w, ToInt(desktop.right - desktop.left));
        frame.h = std::min(frame.h, ToInt(desktop.bottom - desktop.top));
        if (TBPlat::WinSetFrame(m_window, frame) != 0)
            return;
    }
    // Centred at the size it had then, it would have grown off-centre to the right and down (also
    // when the new minimum alone made it grow).
    if (m_centred && m_window != 0)
        (void)TBPlat::WinCenter(m_window); // only an unknown window fails
    if (resize)
        SetLayoutDirty(false);
}

void TBWUIWindow::SetTitle(TBString const& title)
{
    if (title == m_title)
        return;
    m_title = title;
    UpdateTitle();
}

void TBWUIWindow::SetFirstSuffix(TBString const& suffix)
{
    if (suffix == m_firstSuffix)
        return;
    m_firstSuffix = suffix;
    UpdateTitle();
}

void TBWUIWindow::SetSecondSuffix(TBString const& suffix)
{
    if (suffix == m_secondSuffix)
        return;
    m_secondSuffix = suffix;
    UpdateTitle();
}

TBString TBWUIWindow::GetFullTitle() const
{
    TBString text = m_title;
    if (!m_secondSuffix.IsEmpty())
    {
        if (!text.IsEmpty())
            text += u" | ";
        text += m_secondSuffix;
    }
    if (!m_firstSuffix.IsEmpty())
    {
        if (!text.IsEmpty())
            text += u" - ";
        text += m_firstSuffix;
    }
    return text;
}

void TBWUIWindow::UpdateTitle()
{
    if (m_window != 0)
        (void)TBPlat::WinSetTitle(m_window, ToUTF8(GetFullTitle())); // only an unknown window fails
}

void TBWUIWindow::SetVisible(bool visible)
{
    if (m_window == 0)
        return;
    if (!visible)
    {
        (void)TBPlat::WinHide(m_window);
        return;
    }
    (void)TBPlat::WinShow(m_window, true);
    // From now on the user sees where it is: a later size change keeps its place.
    m_centred = false;
    if (m_type != TypeFloating)
        FocusNext();
    // A layout request that came while the window was hidden found nothing visible to lay out.
    UpdateLayout();
}

bool TBWUIWindow::IsVisible()
{
    return m_window != 0 && TBPlat::WinIsVisible(m_window);
}

TBWUIWindowRef TBWUIWindow::GetWindowRef()
{
    return m_window;
}

TBVector2 TBWUIWindow::GetWindowContentOrigin()
{
    TBPlat::IRect content;
    if (m_window == 0 || TBPlat::WinContent(m_window, content) != 0)
        return TBVector2(0.0f, 0.0f);
    return TBVector2(float(content.x), float(content.y));
}

TBVector2 TBWUIWindow::GetContainerSize()
{
    return TBVector2(m_contentWidth, m_contentHeight);
}

void TBWUIWindow::OnKeyPress(TBString const& key)
{
    if (GetChildren().GetCount() == 1 && GetChildren()[0])
        GetChildren()[0]->OnKeyPress(key);
}

void TBWUIWindow::OnKeyDown(TBString const& key)
{
    if (GetChildren().GetCount() == 1 && GetChildren()[0])
        GetChildren()[0]->OnKeyDown(key);
}

void TBWUIWindow::OnKeyUp(TBString const& key)
{
    if (GetChildren().GetCount() == 1 && GetChildren()[0])
        GetChildren()[0]->OnKeyUp(key);
}

R<TBUIFontMeasurer> TBWUIWindow::GetFontMeasurer()
{
    return GetSharedFontMeasurer();
}

void TBWUIWindow::AddMouseTarget(R<TBWUIWidget> const& target)
{
    if (!!target)
        m_mouseTargets.Add(target);
}

void TBWUIWindow::RemoveMouseTarget(TBWUIWidget* target)
{
    for (i32 i = m_mouseTargets.GetCount() - 1; i >= 0; i--)
        if (m_mouseTargets[i].Get() == target || !m_mouseTargets[i])
            m_mouseTargets.Remove(i);
}

R<TBUIFontMeasurer> TBWUIWindow::GetSharedFontMeasurer()
{
    // Never destroyed: widgets measure during exit too.
    static TBUIPainterGDI_TB* const measurer = new TBUIPainterGDI_TB(R<TBUIImage>());
    return R<TBUIFontMeasurer>(measurer);
}

TBWUIWindowRef TBWUIWindow::GetMainNativeWindow()
{
    return GetGlobals().mainNative;
}

TBTHashtable<R<TBWUIWindow>> const& TBWUIWindow::GetMainWindows()
{
    return GetGlobals().mainWindows;
}

TBTHashtable<R<TBWUIWindow>> const& TBWUIWindow::GetFloatingWindows()
{
    return GetGlobals().floatingWindows;
}

void TBWUIWindow::_ContentChanged()
{
    TBPlat::IRect content;
    if (TBPlat::WinContent(m_window, content) != 0)
        return;
    m_contentWidth = float(content.w);
    m_contentHeight = float(content.h);
    SetLayoutDirty(false);
    UpdateLayout();
}

void TBWUIWindow::_PostClose()
{
    // The close goes on when the record fails: the window's handler is the top of this chain.
    if (TBWUIAutomation::RecordClose(R<TBWUIWidget>(this)) != 0)
        TBError::ReportCurrent();
    Post(EventClose(), R<TBObject>(), false);
}

bool TBWUIWindow::_OnEvent(TBPlat::Event const& event, void* user)
{
    TBWUIWindow* window = static_cast<TBWUIWindow*>(user);
    switch (event.kind)
    {
    case TBPlat::EventKind::WindowBounds:
        window->_ContentChanged();
        return false; // the other handlers see it too
    case TBPlat::EventKind::WindowClose:
        // Handled: the application's Close handlers decide whether the window goes.
        window->_PostClose();
        return true;
    case TBPlat::EventKind::WindowDeactivate:
        window->Post(EventLosedFocus(), R<TBObject>(), false);
        return true;
    case TBPlat::EventKind::KeyDown:
    case TBPlat::EventKind::KeyRepeat:
    case TBPlat::EventKind::KeyUp:
    {
        // The key handler may delete the window.
        bool const escape = window->m_closeOnEscape && event.kind == TBPlat::EventKind::KeyDown &&
                            TBWUIKeyboard::GetKeyName(event) == TBWUIKeyboard::kKeyEscape;
        R<TBWUIWidget> const alive(window);
        TBWUIKeyboard::OnKeyboardEvent(alive, event);
        if (escape && !!alive)
            window->_PostClose();
        return false; // the next handlers see keys too
    }
    case TBPlat::EventKind::MouseDown:
    case TBPlat::EventKind::MouseUp:
    case TBPlat::EventKind::MouseMove:
    case TBPlat::EventKind::MouseDrag:
    case TBPlat::EventKind::MouseWheel:
    {
        // A target's handlers may delete a target or the window: the walk runs on a copy.
        R<TBWUIWidget> const alive(window);
        TBTList<R<TBWUIWidget>> const targets = window->m_mouseTargets;
        for (i32 i = targets.GetCount() - 1; i >= 0 && !!alive; i--)
            if (!!targets[i])
                targets[i]->OnMouseEvent(event);
        return false; // the next handlers see the mouse too
    }
    default:
        return false;
    }
}

u32 TBWUIWindow::OpenDocuments(TBTList<TBString> const& paths)
{
    TBTList<TBFilePath> accepted;
    for (i32 i = 0; i < paths.GetCount(); i++)
    {
        if (ToUTF8(paths[i]).size() > size_t(kMaxPathBytes))
        {
            // A cut path would name another file: this one is skipped.
            TBError::Set(__FILE__, __LINE__, "OpenDocuments.PathTooLong") << paths[i];
            continue;
        }
        accepted.Add(TBFilePath(paths[i]));
    }
    TBTList<TBWUIDialogApplication*> const applications = TBWUIDialogApplication::GetRegistered();
    for (i32 i = 0; i < accepted.GetCount(); i++)
        for (i32 a = 0; a < applications.GetCount(); a++)
            applications[a]->OpenDocument(accepted[i]);
    return 0;
}

u32 TBWUIWindow::GetURL(TBString const& text)
{
    if (ToUTF8(text).size() > size_t(kMaxURLBytes))
    {
        TBError::Set(__FILE__, __LINE__, "GetURL.TooLong") << text;
        return 1;
    }
    TBString url = text;
    TBString const prefix = u"vdtopen";
    if (text.StartsWith(prefix))
    {
        // The prefix and the four characters after it (clipped to the text) give way to "vdt".
        i32 const cut = std::min(text.GetLength(), prefix.GetLength() + 4);
        url = TBString(u"vdt") + text.Mid(cut, text.GetLength() - cut);
    }
    TBTList<TBWUIDialogApplication*> const applications = TBWUIDialogApplication::GetRegistered();
    for (i32 a = 0; a < applications.GetCount(); a++)
        applications[a]->OpenURL(url);
    return 0;
}
