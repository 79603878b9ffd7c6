// The multi-line text field of the skinned controls: its own UTF-16 text, caret and selection
// edited by the toolkit's key names like the single-line edit, but wrapped inside the field, with
// hard line breaks stored as "\n" followed by U+200B (one step everywhere), Home, End, Up and Down
// walking the caret points of one wrapped layout, a view that scrolls vertically to keep the caret
// in sight, and a fixed skin written into its style before every paint.
#pragma once

#include "TBUIPEditBase.h"
#include "TBUIPTextLines.h"

class TBUIPScrollBar;

class TBUIPBMTextEdit : public TBUIPEditBase
{
    TB_CLASS(TBUIPBMTextEdit, TBUIPEditBase)
public:
    // Ghost label from the localised "Title"; font "label-level30"; the main colour from the
    // "Config"/"Style" settings.
    TBUIPBMTextEdit(TBString const& name, R<TBWUIContainer> const& parent);
    ~TBUIPBMTextEdit() override;

    static TBEvent EventTextChanged();
    static TBEvent EventTextKillFocus();

    // "0" times the visible characters wide and the lines high, plus the margins.
    TBVector2 GetMinSize() override;
    using TBUIPControl::GetMinSize;
    // The control's attributes, then "VisibleChars", "Lines" and "GhostLabel".
    [[nodiscard]] u32 Init(TBXmlDom const& element) override;
    // A hard line break at the caret.
    void OnReturn() override;
    void OnKeyPress(TBString const& key) override;
    // An open editor follows the field.
    void OnRectChanged() override;
    void OnEnter() override;
    // Handed to the scroll bar when there is one.
    void OnWheel(TBPoint2 const& point, float delta) override;
    void OnDoubleClick(TBPoint2 const& point) override;
    void Paint(TBUIPainter& painter) override;
    TBString GetDumpText() override;

    // The focus flag: selects everything when gained; takes an open editor's text back and fires
    // TextKillFocus when lost.
    void SetFocus(bool focused) override;
    using TBWUIWidget::SetFocus;
    // The path of every user edit: stores a different text and fires TextChanged.
    void ChangeText(TBString const& text);

    TBString const& GetText() const { return m_core.GetText(); }
    // No event; caret and anchor are clipped into the new text.
    void SetText(TBString const& text);
    void SetLines(i32 lines);
    // A vertical scroll bar that follows the view (range and position at every paint and scroll
    // change) and, dragged, scrolls it; null detaches it.
    void SetScrollBar(R<TBUIPScrollBar> const& bar);
    R<TBUIPScrollBar> const& GetScrollBar() const { return m_scrollBar; }
    // The vertical view offset.
    float GetScroll() const { return m_scroll.y; }
    float GetLineHeight() const { return m_lineHeight; }
    i32 GetLines() const { return m_lines; }
    TBString const& GetMainColor() const { return m_mainColor; }
    // The caret point of an index in widget coordinates, unscrolled: the baseline of its line,
    // the text area's top-left for the empty text.
    TBPoint2 GetCaretPoint(i32 index);
    // The index under a widget-local point (scroll included).
    i32 GetIndexAt(TBPoint2 const& point) override;

    static constexpr char16_t kFieldImage[] = u"#Icons/BMEdit_Background.png";

protected:
    void _Apply(TBUIPEditCore::KeyResult result, TBUIPEditCore::Change const& change) override;

private:
    // The wrapped lines of the text, laid out for the font and the text area.
    TBUIPTextLines& _Lines();
    // The key rows that walk caret points; false for every other name.
    bool _MoveKey(TBString const& key);
    i32 _Home(i32 caret);
    i32 _End(i32 caret);
    i32 _Up(i32 caret);
    // The last index at or left of x on the line or, when it has none, on the nearest line above;
    // -1 when none.
    i32 _LastAtOrLeft(i32 line, float x);
    i32 _Down(i32 caret);
    // Moves an index that lies inside a pair back, and one inside a break past it.
    i32 _Settle(i32 index) const;
    // The path of every user edit: applies a change that changes something and fires TextChanged.
    void _ChangeText(TBUIPEditCore::Change const& change);
    // A different text as the change from the old one (what they do not share at start and end);
    // false when the texts are the same. With whole, a change that replaces the whole old text
    // leaves the inserted units out: the caller takes the text itself instead of a copy.
    bool _ChangeTo(TBString const& text, TBUIPEditCore::Change& change, bool whole = false) const;
    // Stores a change and lays out the lines it touched.
    void _Store(TBUIPEditCore::Change const& change);
    void _ScrollToCaret();
    // The scroll limited to 0 .. the end of the text less the field's height.
    float _ClampScroll(float y);
    void _UpdateScrollBar();
    void _OnScrollBarDrag(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);

    i32 m_lines;
    R<TBUIPScrollBar> m_scrollBar;
    u32 m_scrollBarCallback;
    TBVector2 m_scroll;
    float m_lineHeight;
    TBString m_mainColor;
    TBString m_textColor;
    TBString m_margins;
    TBString m_labelLevel;
    TBUIPTextLines m_wrapped;
};
