// What the painted edits share around their editing model: the focus flag, the blinking caret,
// the ghost label, the visible characters, the highlighted look, an owner's floating editor, the
// margins, the clipboard and context menu, and the pointer's clicks and drags. Each edit stores
// changes, lays out and paints its text in its own way.
#pragma once

#include "TBObjectDeleteHandler.h"
#include "TBUIPCaretBlink.h"
#include "TBUIPControl.h"
#include "TBUIPEditCore.h"

class TBTimerEvent;
class TBUIPFloatingEditor;

class TBUIPEditBase : public TBUIPControl
{
    TB_CLASS(TBUIPEditBase, TBUIPControl)
public:
    // What both edits read under their style class besides the field's keys.
    struct StyleKeys : TBUIPEditCore::StyleKeys
    {
        static constexpr char16_t kMargins[] = u"margins";
        static constexpr char16_t kHighlightColor[] = u"highlight-color";
        static constexpr TBUIPStyleKey kTable[] = {
            {u"", kMargins, TBUIPStyleKey::Kind::Rect, false},
            {u"", kHighlightColor, TBUIPStyleKey::Kind::Color, true},
        };
    };

    TBUIPEditBase(TBString const& name, R<TBWUIContainer> const& parent, i32 visibleChars);

    // The control's attributes, then "VisibleChars".
    [[nodiscard]] u32 Init(TBXmlDom const& element) override;
    // While enabled.
    bool AcceptsFocus() override;
    void OnFocus() override;
    void OnUnfocus() override;
    void OnLeave() override;
    // Takes the focus; with it already, puts the caret at the point.
    void OnClick(TBPoint2 const& point) override;
    // Takes the focus and runs the context menu.
    void OnRightClick(TBPoint2 const& point) override;
    // Takes the focus and starts a selection at the point.
    void OnDragStart(TBPoint2 const& point) override;
    void OnDrag(TBPoint2 const& start, TBVector2 const& delta) override;

    // The focus flag, fired and committed as each edit does.
    virtual void SetFocus(bool focused) = 0;
    using TBWUIWidget::SetFocus;
    // The index under a widget-local point.
    virtual i32 GetIndexAt(TBPoint2 const& point) = 0;

    virtual void SetVisibleChars(i32 count);
    i32 GetVisibleChars() const { return m_visibleChars; }
    void SetGhostLabel(TBString const& label);
    TBString const& GetGhostLabel() const { return m_ghostLabel; }
    // The highlighted look without the pointer or the focus.
    void SetHighlighted(bool highlighted);
    // An owner's editor laid over the edit: keys are ignored and the text is not drawn while it
    // is open; losing the focus takes its text back (without TextChanged) and deletes it.
    void SetFloatingEditor(R<TBUIPFloatingEditor> const& editor);
    R<TBUIPFloatingEditor> const& GetFloatingEditor() const { return m_floatingEditor; }
    // Anchor (-1: none) and caret, clipped into the text as the core clips them.
    void SetSelection(i32 anchor, i32 caret);
    // The context menu's and the key table's select-all.
    void SelectAll();
    i32 GetCaret() const { return m_core.GetCaret(); }
    i32 GetAnchor() const { return m_core.GetAnchor(); }
    bool IsFocused() const { return m_focused != 0; }
    bool IsCaretShown() const { return m_blink->IsShown(); }
    // The style's "margins" as side widths; 0 each when there are none.
    TBRect GetMargins();
    TBTimerEvent* GetBlinkTimerForTesting();

protected:
    TBUIPEditCore& GetCore() { return m_core; }
    void Copy() { m_core.Copy(); }
    void Cut();
    void Paste();
    void ShowCaret() { m_blink->Show(); }
    bool IsHighlighted() const { return m_highlighted != 0; }

    // Stores a key's or the clipboard's change the edit's way; its listeners may delete the edit.
    virtual void _Apply(TBUIPEditCore::KeyResult result, TBUIPEditCore::Change const& change) = 0;
    // Whether the context menu offers Cut and Copy.
    virtual bool _CutAndCopy() { return true; }
    // The start of a key: false while disabled or while a floating editor is open, else the
    // caret shows.
    bool _TakesKey();
    // "Space" as the typed space, every other name as it is.
    static TBString _KeyName(TBString const& key);
    // A key name through the core's table, its change applied.
    void _ApplyKey(TBString const& name);
    // Stores the focus flag and redraws; false when it was so already. Gained, it selects
    // everything and shows the caret.
    bool _StoreFocus(bool focused);
    // Asks for the focus when the edit has not got it; false when a handler deleted the edit.
    bool _TakeFocus();
    // The text area: the local rectangle less the style margins.
    TBRect _TextArea();
    // "GhostLabel", when the element has one.
    void _InitGhostLabel(TBXmlDom const& element);
    // The size plus the margins.
    TBVector2 _WithMargins(TBVector2 size);
    // The ghost label, half between the look's colours, in the text area (with a halo on a field
    // without a border).
    void _PaintGhostLabel(TBUIPainter& painter, TBUIPEditCore::Look const& look, int alignment, int flags);

    TBUIPEditCore m_core;
    TBString m_ghostLabel;
    i32 m_visibleChars;
    R<TBUIPFloatingEditor> m_floatingEditor;
    u32 m_focused;
    u32 m_highlighted;
    TBObjectDeleteHandler<TBUIPCaretBlink> m_blink;
};
