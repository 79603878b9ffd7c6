/*
 * Puts a one-line text entry into a floating window of its own, placed over a rectangle of the
 * owner. The editor builds the window, a root and the Entry, takes the window's keys before the
 * toolkit does and hands them to the Entry, whose edit core holds the text. A key that changes the
 * text posts TextChanged; Return and the window's loss of focus lead to LosedFocus, which fires at
 * most once. The owner may delete the editor inside that event, so whatever runs afterwards must
 * use local copies and no members.
 */
#include "TBUIPFloatingEditor.h"
#include "TBEventRegister.h"
#include "TBPlatform.h"
#include "TBTimerEvent.h"
#include "TBUIPEdit.h"
#include "TBUIPainter.h"
#include "TBWUIKeyboard.h"
#include "TBWUILayoutGrid.h"
#include "TBWUIPRoot.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
constexpr char16_t kEventLosedFocus[] = u"TBUIPFloatingEditor::LosedFocus";
constexpr char16_t kEventTextChanged[] = u"TBUIPFloatingEditor::TextChanged";
// Return in the entry, posted to the editor itself: on delivery it becomes the one LosedFocus.
constexpr char16_t kEventAccepted[] = u"TBUIPFloatingEditor::Accepted";
const TBEventRegister kRegisterLosedFocus(u"TBUIPFloatingEditor", u"LosedFocus", TBEvent(kEventLosedFocus));
const TBEventRegister kRegisterTextChanged(u"TBUIPFloatingEditor", u"TextChanged",
                                           TBEvent(kEventTextChanged));

// KeyUp is in the mask only to be swallowed: _OnKey consumes it without acting on it.
constexpr u32 kKeyEvents = TBPlat::KindMask(TBPlat::EventKind::KeyDown) |
                           TBPlat::KindMask(TBPlat::EventKind::KeyRepeat) |
                           TBPlat::KindMask(TBPlat::EventKind::KeyUp);
constexpr u32 kOpaque = 0xFF000000u;

// The window of the owner container, for the editor's window to stay above.
R<TBWUIWindow> OwnerWindow(R<TBWUIContainer> const& owner)
{
    // The walk starts at the owner itself and stops at the first container that is a window; the
    // result is null if there is none.
    R<TBWUIWindow> window;
    for (R<TBWUIContainer> c = owner; !!c && !window; c = c->GetParent())
        window.SafeSet(c);
    return window;
}
} // namespace

// ---- Window

TBUIPFloatingEditor::Window::Window(TBString const& name, R<TBWUIContainer> const& parent, i32 type,
                                    R<TBWUIWindow> const& owner)
    : TBWUIWindow(name, type, parent, owner)
{
}

bool TBUIPFloatingEditor::Window::IsEditing()
{
    // The window answers for the widget being edited, and says false while no target is set.
    return !!target && target->IsEditing();
}

void TBUIPFloatingEditor::Window::OnReturn()
{
    // Copied first, because the editor may be deleted during the call and its destructor deletes
    // this window along with the member.
    R<TBUIPFloatingEditor> const owner = editor;
    if (!!owner)
        owner->OnReturn();
}

// ---- Editor

TBUIPFloatingEditor::TBUIPFloatingEditor(TBRect const& rect, i32, TBUIFont const& font,
                                         TBUIColor const& background, TBUIColor const& text,
                                         R<TBWUIContainer> const& owner, R<TBWUIWidget> const& target,
                                         i32 returnPassesFocus, bool password, i32 last)
    : TBWUIWidget(TBString(), R<TBWUIContainer>()), m_textColor(text), m_backgroundColor(background),
      m_tag(0), m_password(password), m_last(last), m_target(target), m_returnPassesFocus(returnPassesFocus),
      m_losedFocusFired(false), m_keyHandler(0)
{
    // Left and top move in by one unit while right and bottom stay, so the entry is one unit
    // narrower and lower than the rectangle given.
    TBRect const moved(rect.left + 1.0f, rect.top + 1.0f, rect.right, rect.bottom);
    TBRect const screen = ToScreen(R<TBWUIWidget>(owner), moved);
    m_window.SetObject(new Window(u"TBUIPFloatingEditor", R<TBWUIContainer>(), TBWUIWindow::TypeFloating,
                                  OwnerWindow(owner)));
    m_window->editor = R<TBUIPFloatingEditor>(this);
    m_window->SetBounds(screen);

    // The owner's font, scaled as the widget is on screen, in its colours (made opaque).
    TBUIFont scaled = font;
    // The ratio of screen height to widget height scales the font, rounded down: a font of 12 in a
    // height of 20 shown as 31 gives 18.6, so 18. With no height the font keeps its size, which
    // avoids a division by zero.
    float const height = moved.GetHeight();
    if (height > 0.0f)
        scaled.SetSize(std::trunc(screen.GetHeight() * font.GetSize() / height));
    R<TBWUIPRoot> const root(new TBWUIPRoot(u"Root", R<TBWUIContainer>(m_window.Get())));
    m_entry = R<Entry>(new Entry(u"Entry", R<TBWUIContainer>(root)));
    // Only the background gets full alpha; the text colour is passed on as given.
    m_entry->SetLook(scaled, TBUIColor(background.GetValue() | kOpaque), text);
    m_entry->GetCore().SetPassword(password);
    TBWUILayoutGrid::SetSingle(R<TBWUIContainer>(root), R<TBWUIWidget>(m_entry));

    // Ours runs before the toolkit's handler of the window, which never sees the keys.
    m_keyHandler = TBPlat::AddHandler(TBPlat::Target::Window, m_window->GetWindowRef(), kKeyEvents,
                                      &TBUIPFloatingEditor::_OnKey, this);
    m_window->SetVisible(true);
    (void)TBPlat::WinShow(m_window->GetWindowRef(), true);
    m_window->Connect(R<TBObject>(this), TBWUIWindow::EventLosedFocus(),
                      &TBUIPFloatingEditor::_OnWindowLosedFocus, R<TBObject>());
    // The editor listens to its own posted event, so Return is handled after the key handler has
    // returned.
    Connect(R<TBObject>(this), TBEvent(kEventAccepted), &TBUIPFloatingEditor::_OnAccepted, R<TBObject>());
    // Until this line the window's IsEditing is false, even though the window is already showing.
    m_window->target = target;
}

TBUIPFloatingEditor::~TBUIPFloatingEditor()
{
    // The handler holds a bare pointer to this editor, so it goes before the window and the
    // members it uses.
    if (m_keyHandler != 0)
        TBPlat::RemoveHandler(m_keyHandler);
    m_window.Delete();
    m_target = R<TBWUIWidget>();
}

TBEvent TBUIPFloatingEditor::EventLosedFocus()
{
    return TBEvent(kEventLosedFocus);
}

TBEvent TBUIPFloatingEditor::EventTextChanged()
{
    return TBEvent(kEventTextChanged);
}

TBVector2 TBUIPFloatingEditor::GetMinSize()
{
    return TBVector2(0.0f, 0.0f);
}

// Ignored, as the constructor shows the window and IsVisible answers true throughout.
void TBUIPFloatingEditor::SetVisible(bool)
{
}

bool TBUIPFloatingEditor::IsVisible()
{
    return true;
}

TBWUIWindowRef TBUIPFloatingEditor::GetWindowRef()
{
    return 0;
}

float TBUIPFloatingEditor::GetFontSize() const
{
    return !!m_entry ? m_entry->GetFont().GetSize() : 0.0f;
}

// Returns false if a handler deleted the editor, in which case the caller may not touch its
// members. A repeated call fires nothing and returns true.
bool TBUIPFloatingEditor::_FireLosedFocus()
{
    if (m_losedFocusFired)
        return true;
    // Set before firing: the window can lose its focus while the handlers run, and that would
    // otherwise fire the event again.
    m_losedFocusFired = true;
    R<TBUIPFloatingEditor> const alive(this);
    Fire(EventLosedFocus(), R<TBObject>());
    return !!alive;
}

void TBUIPFloatingEditor::OnReturn()
{
    // The owner deletes the editor inside LosedFocus: the target is copied first.
    R<TBWUIWidget> const target = m_target;
    // Only the value 1 ends the edit here; with other values the target gets its OnReturn and the
    // editor stays.
    if (m_returnPassesFocus == 1)
        (void)_FireLosedFocus();
    if (!!target)
        target->OnReturn();
}

void TBUIPFloatingEditor::_OnWindowLosedFocus(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    (void)_FireLosedFocus();
}

void TBUIPFloatingEditor::_OnAccepted(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    (void)_FireLosedFocus();
}

// Returns true on every path, so each key event of the window is consumed here, including the ones
// that do nothing.
bool TBUIPFloatingEditor::_OnKey(TBPlat::Event const& event, void* user)
{
    TBUIPFloatingEditor* editor = static_cast<TBUIPFloatingEditor*>(user);
    if (event.kind == TBPlat::EventKind::KeyUp || !editor->m_entry)
        return true;
    TBString const name = TBWUIKeyboard::GetKeyName(event);
    if (name == TBWUIKeyboard::kKeyReturn)
    {
        // Posted and not fired, since the owner may delete the editor in answer and this handler
        // is still running on it.
        editor->Post(TBEvent(kEventAccepted), R<TBObject>(), true);
        return true;
    }
    // No cancel, and no tab or line break in a one-line entry.
    if (name == TBWUIKeyboard::kKeyEscape || name == TBWUIKeyboard::kKeyTab || name == u"Shift+Tab")
        return true;
    // Key is true only for a change to the text, so moving the caret posts no TextChanged.
    if (editor->m_entry->Key(name))
        editor->Post(EventTextChanged(), R<TBObject>(), true);
    return true;
}

// Replaces the text and selects all of it. No TextChanged is posted from here; that comes from
// _OnKey.
void TBUIPFloatingEditor::SetText(TBString const& text)
{
    if (!m_entry)
        return;
    m_entry->GetCore().SetText(text);
    m_entry->GetCore().SelectAll(false);
    m_entry->RequestRedraw();
}

TBString TBUIPFloatingEditor::GetText()
{
    if (!m_entry)
        return TBString();
    // One pass: a replace per kind would move the rest of a long text for every match.
    TBString const& text = m_entry->GetCore().GetText();
    char16_t const* units = text.GetChars();
    i32 const length = text.GetLength();
    // Line breaks and tabs can still arrive through SetText, so they are dropped on the way out:
    // "a\tb\r\n" comes back as "ab".
    std::u16string kept;
    kept.reserve(size_t(length));
    for (i32 i = 0; i < length; i++)
        if (units[i] != u'\n' && units[i] != u'\r' && units[i] != u'\t')
            kept += units[i];
    return TBString(kept.data(), i32(kept.size()));
}

float TBUIPFloatingEditor::GetValue()
{
    return GetText().ToFloat();
}

void TBUIPFloatingEditor::Reposition(TBRect const&, R<TBWUIContainer> const&, i32)
{
}

// ---- Entry

TBUIPFloatingEditor::Entry::Entry(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPWidget(name, parent), m_scroll(0.0f), m_blink(new TBUIPCaretBlink(*this))
{
    m_blink->Show();
}

TBUIPFloatingEditor::Entry::~Entry()
{
}

bool TBUIPFloatingEditor::Entry::AcceptsFocus()
{
    return true;
}

void TBUIPFloatingEditor::Entry::SetLook(TBUIFont const& font, TBUIColor const& background,
                                         TBUIColor const& text)
{
    m_font = font;
    m_background = background;
    m_text = text;
    RequestRedraw();
}

// Returns true if the key changed the text. The core only describes the change, and Apply carries
// it out.
bool TBUIPFloatingEditor::Entry::Key(TBString const& key)
{
    // Any key brings the caret back into view, even one that edits nothing.
    m_blink->Show();
    // The space key arrives under a key name, while the core is given the character itself.
    TBString const name = key == TBWUIKeyboard::kKeySpace ? TBString(u" ") : key;
    TBUIPEditCore::Change change;
    TBUIPEditCore::KeyResult const result = m_core.Key(name, change);
    RequestRedraw();
    if (result == TBUIPEditCore::KeyDone || !m_core.Changes(change))
        return false;
    m_core.Apply(change);
    return true;
}

// Brings the scroll up to date first, so painting and hit testing share one offset. The left edge
// is minus the scroll, while the right edge stays at the widget's width.
TBRect TBUIPFloatingEditor::Entry::_TextRect()
{
    TBRect const& r = GetRect();
    m_core.UpdateScroll(m_scroll, r.GetWidth(), 0, m_font);
    return TBRect(-m_scroll, 0.0f, r.GetWidth(), r.GetHeight());
}

i32 TBUIPFloatingEditor::Entry::_IndexAt(TBPoint2 const& point)
{
    TBRect const text = _TextRect();
    // Turns a widget position into a text position: with a scroll of 30, a point at 12 lies at 12
    // - (-30) = 42 in the text.
    return m_core.IndexAt(m_core.GetCaretXs(m_font), point.x - text.left);
}

void TBUIPFloatingEditor::Entry::OnEnter()
{
    TBUIPWidget::OnEnter();
    TBWUIWidget::SetCursor(CursorIBeam);
}

void TBUIPFloatingEditor::Entry::OnLeave()
{
    TBWUIWidget::SetCursor(CursorArrow);
    TBUIPWidget::OnLeave();
}

void TBUIPFloatingEditor::Entry::OnClick(TBPoint2 const& point)
{
    m_core.Select(-1, _IndexAt(point));
    m_blink->Show();
    RequestRedraw();
}

void TBUIPFloatingEditor::Entry::OnDoubleClick(TBPoint2 const& point)
{
    m_core.SelectWord(_IndexAt(point));
    RequestRedraw();
}

void TBUIPFloatingEditor::Entry::OnDragStart(TBPoint2 const& point)
{
    i32 const index = _IndexAt(point);
    // Both ends start at the same index, an empty selection which OnDrag then stretches by moving
    // the caret.
    m_core.Select(index, index);
    RequestRedraw();
}

void TBUIPFloatingEditor::Entry::OnDrag(TBPoint2 const& start, TBVector2 const& delta)
{
    // The pointer's place is the start point plus the delta; the anchor set by OnDragStart is left
    // alone.
    m_core.SetCaret(_IndexAt(TBPoint2(start.x + delta.x, start.y + delta.y)));
    RequestRedraw();
}

void TBUIPFloatingEditor::Entry::Paint(TBUIPainter& painter)
{
    TBRect const& r = GetRect();
    TBRect const whole(0.0f, 0.0f, r.GetWidth(), r.GetHeight());
    painter.SetColor(m_background);
    painter.FillRect(whole);
    painter.SetFont(m_font);
    painter.PushClip(whole);
    TBRect const text = _TextRect();
    TBTList<float> const& xs = m_core.GetCaretXs(m_font);
    // Selection and caret are indexes into the caret positions, so they are held to the last one
    // before they are used.
    i32 const last = xs.GetCount() - 1;
    if (m_core.HasSelection())
    {
        i32 const start = std::min(m_core.GetSelectionStart(), last);
        i32 const end = std::min(start + m_core.GetSelectionLength(), last);
        // The highlight is painted before the text, which would otherwise be covered; its colour
        // is the one of the ordinary edit's style.
        painter.SetColor(
            GetStyleColor(TBUIPEdit::StyleKeys::kStyleClass, TBUIPEdit::StyleKeys::kHighlightColor));
        painter.FillRect(TBRect(text.left + xs[start], 0.0f, text.left + xs[end], whole.bottom));
    }
    m_core.DrawShownText(painter, text, whole.right, m_font, m_text, nullptr);
    if (m_blink->IsShown())
    {
        // The caret is a bar one unit wide at its position, shifted by the scroll like the text.
        float const x = text.left + xs[std::max(0, std::min(m_core.GetCaret(), last))];
        painter.SetColor(m_text);
        painter.FillRect(TBRect(x, 0.0f, x + 1.0f, whole.bottom));
    }
    painter.Pop();
}
