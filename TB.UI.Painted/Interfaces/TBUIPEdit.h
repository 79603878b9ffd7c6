// The painted single-line text field: its own text, caret and selection edited by the key names
// of the toolkit, the clipboard keys and a context menu, mouse selection, a blinking caret, a
// ghost label for an empty field, a password mode, and numbers in a numeric format (optionally
// followed by a unit) that are normalised when the focus leaves. It paints itself from its style
// class (default "edit") and scrolls its text horizontally to keep the caret in view.
#pragma once

#include "TBNumericFormat.h"
#include "TBUIPEditBase.h"

class TBUIPEdit : public TBUIPEditBase
{
    TB_CLASS(TBUIPEdit, TBUIPEditBase)
public:
    enum : i32
    {
        ModeText = 0,
        ModePassword = 1,
        ModeNumber = 2,
        ModeNumberUnit = 3,
    };

    // What the single-line edit reads under its style class besides the shared edit keys.
    struct StyleKeys : TBUIPEditBase::StyleKeys
    {
        static constexpr char16_t kStyleClass[] = u"edit";
        static constexpr char16_t kAlign[] = u"align";
        static constexpr TBUIPStyleKey kTable[] = {
            {u"", kFont, TBUIPStyleKey::Kind::Font, true},
            {u"", kAlign, TBUIPStyleKey::Kind::Text, false},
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
    // True in number mode.
    bool IsEditing() override;
    // Gives the focus up (the edit commits), then hands Return to the parent.
    void OnReturn() override;
    void OnKeyPress(TBString const& key) override;
    void OnRectChanged() override;
    TBString GetStyleName() override;
    void OnEnter() override;
    void OnDoubleClick(TBPoint2 const& point) override;
    void Paint(TBUIPainter& painter) override;
    TBString GetDumpText() override;

    // Text mode; an unchanged text changes nothing. No event; the caret stays where it was.
    virtual u32 SetText(TBString const& text);
    // The focus flag: selects everything when gained, normalises a number when lost; fires the
    // focus events.
    void SetFocus(bool focused) override;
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
    void SetBorder(bool border);
    // Eight hexadecimal digits; 1 without a change when they do not parse.
    [[nodiscard]] u32 SetBorderHighlightColor(TBString const& color);
    // Password mode shows stars and keeps the text off the clipboard; off returns to text mode.
    void SetPassword(bool password);
    // The text as painted: stars in password mode.
    TBString GetShownText() const { return m_core.GetShownText(); }

    i32 GetMode() const { return m_mode; }
    float GetScroll() const { return m_scroll; }
    // The caret x of an index in the shown text (one layout per text), 0 for an empty text.
    float GetCaretX(i32 index);
    // The index under a widget-local point: the one before the glyph under it.
    i32 GetIndexAt(TBPoint2 const& point) override;
    // The text rectangle after the scrolling step that paint and the mouse run first.
    TBRect UpdateTextRect();

protected:
    void _Apply(TBUIPEditCore::KeyResult result, TBUIPEditCore::Change const& change) override;
    // Not in password mode.
    bool _CutAndCopy() override;

private:
    TBString _Formatted() const;

    i32 m_mode;
    TBString m_unit;
    TBNumericFormat m_format;
    float m_value;
    float m_scroll;
};
