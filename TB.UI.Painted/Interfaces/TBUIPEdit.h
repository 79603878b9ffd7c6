// The painted single-line text field: its own text, caret and selection edited by the key names
// of the toolkit, the clipboard keys and a context menu, mouse selection, a blinking caret, a
// ghost label for an empty field, a password mode, and numbers in a numeric format (optionally
// followed by a unit) that are normalised when the focus leaves. It paints itself from its style
// class (default "edit") and scrolls its text horizontally to keep the caret in view.
#pragma once

#include "TBNumericFormat.h"
#include "TBObjectDeleteHandler.h"
#include "TBUIPCaretBlink.h"
#include "TBUIPControl.h"
#include "TBUIPEditCore.h"

class TBTimerEvent;
class TBUIPFloatingEditor;

class TBUIPEdit : public TBUIPControl
{
    TB_CLASS(TBUIPEdit, TBUIPControl)
public:
    enum : i32
    {
        ModeText = 0,
        ModePassword = 1,
        ModeNumber = 2,
        ModeNumberUnit = 3,
    };

    // What the edit reads under its style class besides the field's keys.
    struct StyleKeys : TBUIPEditCore::StyleKeys
    {
        static constexpr char16_t kStyleClass[] = u"edit";
        static constexpr char16_t kMargins[] = u"margins";
        static constexpr char16_t kAlign[] = u"align";
        static constexpr char16_t kHighlightColor[] = u"highlight-color";
        static constexpr TBUIPStyleKey kTable[] = {
            {u"", kFont, TBUIPStyleKey::Kind::Font, true},
            {u"", kMargins, TBUIPStyleKey::Kind::Rect, false},
            {u"", kAlign, TBUIPStyleKey::Kind::Text, false},
            {u"", kHighlightColor, TBUIPStyleKey::Kind::Color, true},
        };
    };

    // Ghost label from the localised "Title"; a localised "Format" that parses enters number mode.
    TBUIPEdit(TBString const& name, R<TBWUIContainer> const& parent);
    ~TBUIPEdit() override;

    static TBEvent EventTextChanged();
    static TBEvent EventTextSetFocus();
    static TBEvent EventTextKillFocus();
    static TBEvent EventTextEnterFocus();

    // "0" times the visible characters (or, without a border, the measured text) plus margins.
    TBVector2 GetMinSize() override;
    using TBUIPControl::GetMinSize;
    // "VisibleChars", "Format" (1 when it does not parse) and "GhostLabel" after the control's.
    [[nodiscard]] u32 Init(TBXmlDom const& element) override;
    // While enabled.
    bool AcceptsFocus() override;
    // True in number mode.
    bool IsEditing() override;
    // Gives the focus up (the edit commits), then hands Return to the parent.
    void OnReturn() override;
    void OnKeyPress(TBString const& key) override;
    void OnFocus() override;
    void OnUnfocus() override;
    void OnRectChanged() override;
    TBString GetStyleName() override;
    void OnEnter() override;
    void OnLeave() override;
    void OnClick(TBPoint2 const& point) override;
    void OnRightClick(TBPoint2 const& point) override;
    void OnDoubleClick(TBPoint2 const& point) override;
    void OnDragStart(TBPoint2 const& point) override;
    void OnDrag(TBPoint2 const& start, TBVector2 const& delta) override;
    void Paint(TBUIPainter& painter) override;
    TBString GetDumpText() override;

    // Text mode; an unchanged text changes nothing. No event; the caret stays where it was.
    virtual u32 SetText(TBString const& text);
    virtual void SetVisibleChars(i32 count);
    // The focus flag: selects everything when gained, normalises a number when lost; fires the
    // focus events.
    virtual void SetFocus(bool focused);
    using TBWUIWidget::SetFocus;
    // The path of every user edit: stores a different text, parses it in the number modes and
    // fires TextChanged.
    virtual u32 ChangeText(TBString const& text);

    TBString GetText() const { return m_core.GetText(); }
    float GetValue() const { return m_value; }
    TBNumericFormat GetFormat() const { return m_format; }
    // The unit text of the number-with-unit mode.
    TBString const& GetUnit() const { return m_unit; }
    void SetFormat(TBNumericFormat const& format);
    u32 SetValue(float value);
    u32 SetValue(float value, TBString const& unit);
    void SetGhostLabel(TBString const& label);
    TBString const& GetGhostLabel() const { return m_ghostLabel; }
    void SetBorder(bool border);
    // Eight hexadecimal digits; 1 without a change when they do not parse.
    [[nodiscard]] u32 SetBorderHighlightColor(TBString const& color);
    // Password mode shows stars and keeps the text off the clipboard; off returns to text mode.
    void SetPassword(bool password);
    // The highlighted look without the pointer or the focus.
    void SetHighlighted(bool highlighted);
    // The context menu's and the key table's select-all.
    void SelectAll();
    // An owner's editor laid over the edit: keys are ignored and the text is not drawn while it
    // is open; losing the focus takes its result back (without TextChanged) and deletes it.
    void SetFloatingEditor(R<TBUIPFloatingEditor> const& editor);
    R<TBUIPFloatingEditor> const& GetFloatingEditor() const { return m_floatingEditor; }
    // Anchor (-1: none) and caret, clipped into the text, never inside a pair.
    void SetSelection(i32 anchor, i32 caret);
    // The text as painted: stars in password mode.
    TBString GetShownText() const { return m_core.GetShownText(); }
    TBTimerEvent* GetBlinkTimerForTesting();

    i32 GetMode() const { return m_mode; }
    i32 GetVisibleChars() const { return m_visibleChars; }
    bool IsFocused() const { return m_focused != 0; }
    i32 GetCaret() const { return m_core.GetCaret(); }
    i32 GetAnchor() const { return m_core.GetAnchor(); }
    float GetScroll() const { return m_scroll; }
    bool IsCaretShown() const { return m_blink->IsShown(); }
    // The caret x of an index in the shown text (one layout per text), 0 for an empty text.
    float GetCaretX(i32 index);
    // The index under a widget-local point: the one before the glyph under it.
    i32 GetIndexAt(TBPoint2 const& point);
    // The style's "margins" as side widths; 0 each when there are none.
    TBRect GetMargins();
    // The text rectangle after the scrolling step that paint and the mouse run first.
    TBRect UpdateTextRect();

protected:
    // What the skinned edit and the menu share.
    TBUIPEditCore& GetCore() { return m_core; }
    void Copy() { m_core.Copy(); }
    void Cut();
    void Paste();
    void ShowCaret();
    bool IsHighlighted() const { return m_highlighted != 0; }

private:
    // Asks for the focus when the edit has not got it; false when a handler deleted the edit.
    bool _TakeFocus();
    // The text area: the local rectangle less the style margins.
    TBRect _TextArea();
    // Applies a key's or the clipboard's change.
    void _Apply(TBUIPEditCore::KeyResult result, TBUIPEditCore::Change const& change);
    TBString _Formatted() const;

    i32 m_visibleChars;
    u32 m_focused;
    i32 m_mode;
    TBString m_unit;
    R<TBUIPFloatingEditor> m_floatingEditor;
    TBNumericFormat m_format;
    TBUIPEditCore m_core;
    TBString m_ghostLabel;
    float m_value;
    TBObjectDeleteHandler<TBUIPCaretBlink> m_blink;
    u32 m_highlighted;
    float m_scroll;
};
