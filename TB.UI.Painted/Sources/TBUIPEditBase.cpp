/*
 * Gives edit controls the behaviour they share around a text core: focus, highlight, margins,
 * pointer gestures and the ghost label. Keys, cut and paste take one path: the core moves its
 * caret and fills a Change, and _Apply receives both that Change and the core's result. Pointer
 * gestures turn a point into an index with GetIndexAt, set the core's caret or selection directly
 * and ask for a redraw. Focusing and the context menu can end the control's life, so the code
 * after them checks a reference first or touches no member.
 */
#include "TBUIPEditBase.h"
#include "TBUIPainter.h"
#include "TBWUIKeyboard.h"
#include "TBXmlDom.h"

TBUIPEditBase::TBUIPEditBase(TBString const& name, R<TBWUIContainer> const& parent, i32 visibleChars)
    : TBUIPControl(name, parent), m_visibleChars(visibleChars), m_focused(0), m_highlighted(0),
      m_blink(new TBUIPCaretBlink(*this))
{
}

u32 TBUIPEditBase::Init(TBXmlDom const& element)
{
    if (TBUIPControl::Init(element))
        return 1;
    int found = 0;
    TBString const& visible = element.attributes.Get(u"VisibleChars", found);
    // A missing attribute keeps the count given to the constructor.
    if (found)
        SetVisibleChars(visible.ToInt());
    return 0;
}

void TBUIPEditBase::_InitGhostLabel(TBXmlDom const& element)
{
    int found = 0;
    TBString const& ghost = element.attributes.Get(u"GhostLabel", found);
    if (found)
        SetGhostLabel(ghost);
}

bool TBUIPEditBase::AcceptsFocus()
{
    return IsEnabled();
}

void TBUIPEditBase::OnFocus()
{
    SetFocus(true);
}

void TBUIPEditBase::OnUnfocus()
{
    SetFocus(false);
}

void TBUIPEditBase::OnLeave()
{
    TBWUIWidget::SetCursor(CursorArrow);
    RequestRedraw();
    TBUIPControl::OnLeave();
}

void TBUIPEditBase::SetVisibleChars(i32 count)
{
    if (count == m_visibleChars)
        return;
    m_visibleChars = count;
    // The count affects the layout, so a redraw alone is not enough; the test above spares a
    // layout pass for an equal count.
    InvalidateLayout();
}

void TBUIPEditBase::SetGhostLabel(TBString const& label)
{
    if (label == m_ghostLabel)
        return;
    m_ghostLabel = label;
    RequestRedraw();
}

void TBUIPEditBase::SetHighlighted(bool highlighted)
{
    u32 const value = highlighted ? 1 : 0;
    if (value == m_highlighted)
        return;
    m_highlighted = value;
    RequestRedraw();
}

void TBUIPEditBase::SetFloatingEditor(R<TBUIPFloatingEditor> const& editor)
{
    m_floatingEditor = editor;
    RequestRedraw();
}

void TBUIPEditBase::SetSelection(i32 anchor, i32 caret)
{
    m_core.Select(anchor, caret);
    RequestRedraw();
}

void TBUIPEditBase::SelectAll()
{
    m_core.SelectAll(true);
    RequestRedraw();
}

TBTimerEvent* TBUIPEditBase::GetBlinkTimerForTesting()
{
    return m_blink->GetTimer();
}

TBRect TBUIPEditBase::GetMargins()
{
    // Four side widths ("left;top;right;bottom"), not a rectangle: only a missing value is empty.
    TBRect const margins = GetStyleRect(GetStyleClass(), StyleKeys::kMargins);
    // Callers do arithmetic on the sides, so the empty marker must not reach them.
    return margins == TBRect::Empty() ? TBRect() : margins;
}

// The area is relative to the control: a 200 by 24 control with margins 4;2;4;2 gives (4, 2) to
// (196, 22).
TBRect TBUIPEditBase::_TextArea()
{
    TBRect const margins = GetMargins();
    TBRect const& rect = GetRect();
    return TBRect(margins.left, margins.top, rect.GetWidth() - margins.right,
                  rect.GetHeight() - margins.bottom);
}

TBVector2 TBUIPEditBase::_WithMargins(TBVector2 size)
{
    TBRect const margins = GetMargins();
    size.x += margins.left + margins.right;
    size.y += margins.top + margins.bottom;
    return size;
}

void TBUIPEditBase::Cut()
{
    TBUIPEditCore::Change change;
    // The change is filled while the first argument is evaluated. Argument order is unspecified,
    // so a by-value second parameter could be copied too early.
    _Apply(m_core.Cut(change), change);
}

void TBUIPEditBase::Paste()
{
    TBUIPEditCore::Change change;
    _Apply(m_core.Paste(change), change);
}

// A disabled control, or one with a floating editor, refuses the key.
bool TBUIPEditBase::_TakesKey()
{
    if (!IsEnabled() || !!m_floatingEditor)
        return false;
    ShowCaret();
    return true;
}

TBString TBUIPEditBase::_KeyName(TBString const& key)
{
    // Key inserts only what IsCharacter accepts, so the named space key becomes the character
    // itself.
    return key == TBWUIKeyboard::kKeySpace ? TBString(u" ") : key;
}

void TBUIPEditBase::_ApplyKey(TBString const& name)
{
    TBUIPEditCore::Change change;
    _Apply(m_core.Key(name, change), change);
}

bool TBUIPEditBase::_StoreFocus(bool focused)
{
    u32 const value = focused ? 1 : 0;
    if (value == m_focused)
        return false;
    m_focused = value;
    RequestRedraw();
    if (focused)
    {
        // Gaining focus selects the whole text; false leaves an empty text without an anchor.
        m_core.SelectAll(false);
        ShowCaret();
    }
    return true;
}

// After false the control is gone, and the caller must return without touching a member.
bool TBUIPEditBase::_TakeFocus()
{
    if (m_focused)
        return true;
    R<TBUIPEditBase> const alive(this);
    TBWUIWidget::SetFocus(R<TBWUIWidget>(this));
    return !!alive;
}

void TBUIPEditBase::OnClick(TBPoint2 const& point)
{
    if (!IsEnabled())
        return;
    // The first click only takes focus. Returning here keeps the selection made on gaining it.
    if (!m_focused)
    {
        TBWUIWidget::SetFocus(R<TBWUIWidget>(this));
        return;
    }
    m_core.Select(-1, GetIndexAt(point));
    RequestRedraw();
}

void TBUIPEditBase::OnDragStart(TBPoint2 const& point)
{
    if (!IsEnabled() || !_TakeFocus())
        return;
    i32 const index = GetIndexAt(point);
    // Both ends start at the pressed point; OnDrag then moves the caret alone, so the anchor stays
    // here.
    m_core.Select(index, index);
    RequestRedraw();
}

void TBUIPEditBase::OnDrag(TBPoint2 const& start, TBVector2 const& delta)
{
    if (!IsEnabled())
        return;
    m_core.SetCaret(GetIndexAt(TBPoint2(start.x + delta.x, start.y + delta.y)));
    RequestRedraw();
}

void TBUIPEditBase::OnRightClick(TBPoint2 const& point)
{
    if (!IsEnabled() || !_TakeFocus())
        return;
    // The control may go away while the menu is open, so the choice is used only if this reference
    // still holds.
    R<TBUIPEditBase> const alive(this);
    TBUIPEditCore::MenuChoice const choice = TBUIPEditCore::ContextMenu(_CutAndCopy()).Run(*this, point);
    if (!alive)
        return;
    switch (choice)
    {
    case TBUIPEditCore::MenuCut:
        Cut();
        break;
    case TBUIPEditCore::MenuCopy:
        Copy();
        break;
    case TBUIPEditCore::MenuPaste:
        Paste();
        break;
    case TBUIPEditCore::MenuSelectAll:
        SelectAll();
        break;
    default:
        break;
    }
}

void TBUIPEditBase::_PaintGhostLabel(TBUIPainter& painter, TBUIPEditCore::Look const& look, int alignment,
                                     int flags)
{
    if (m_ghostLabel.IsEmpty())
        return;
    TBRect const area = _TextArea();
    // Without a border, an outline in the background colour sets the label off from what lies
    // behind; it goes first, under the text.
    if (!look.border)
    {
        painter.SetColor(look.background);
        painter.DrawTextOutline(m_ghostLabel, area, alignment);
    }
    painter.SetColor(look.background.Interpolate(look.text, 0.5f));
    (void)painter.DrawText(m_ghostLabel, area, alignment, flags);
}
