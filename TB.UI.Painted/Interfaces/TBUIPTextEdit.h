// A painted text field of a number of lines that paints its text but never edits it: the focus
// or a click lays a floating editor over it holding a copy of the text, and the field takes the
// text back on every change and when the editor loses the focus.
#pragma once

#include "TBUIPControl.h"

class TBUIPFloatingEditor;

class TBUIPTextEdit : public TBUIPControl
{
    TB_CLASS(TBUIPTextEdit, TBUIPControl)
public:
    // The frame's colours, under the style class.
    struct StyleKeys : TBUIPControl::StyleKeys
    {
        static constexpr char16_t kBorderColor[] = u"border-color";
        static constexpr char16_t kHighlightColor[] = u"highlight-color";
        static constexpr TBUIPStyleKey kTable[] = {
            {u"", kBorderColor, TBUIPStyleKey::Kind::Color, true},
            {u"", kHighlightColor, TBUIPStyleKey::Kind::Color, true},
        };
    };

    TBUIPTextEdit(TBString const& name, R<TBWUIContainer> const& parent);
    // Deletes an open editor.
    ~TBUIPTextEdit() override;

    static TBEvent EventTextChanged();
    static TBEvent EventTextKillFocus();

    // "0" in the control's font times the visible characters and the lines, plus the margins.
    TBVector2 GetMinSize() override;
    using TBUIPControl::GetMinSize;
    // "VisibleChars" and "Lines" after the control's attributes.
    [[nodiscard]] u32 Init(TBXmlDom const& element) override;
    // While enabled.
    bool AcceptsFocus() override;
    // Return on the field does nothing.
    void OnReturn() override;
    // Opens the editor (the one of an earlier focus goes).
    void OnFocus() override;
    // An open editor follows the rectangle.
    void OnRectChanged() override;
    TBString GetStyleName() override;
    // Enabled: takes the focus, then opens a new editor.
    void OnClick(TBPoint2 const& point) override;
    void Paint(TBUIPainter& painter) override;

    // Redraws on a change; no event. Returns 0.
    u32 SetText(TBString const& text);
    TBString const& GetText() const { return m_text; }
    i32 GetLines() const { return m_lines; }
    i32 GetVisibleChars() const { return m_visibleChars; }
    R<TBUIPFloatingEditor> const& GetEditor() const { return m_editor; }

    // The editor's handlers: the text and first line back, TextChanged; on the focus loss also
    // the editor deleted, the focus cleared and TextKillFocus.
    void OnEditorTextChanged(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);
    void OnEditorLostFocus(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);

private:
    void _OpenEditor();
    // The editor's text and tag into the field.
    void _TakeBack();
    float _LineHeight();

    i32 m_lines;
    i32 m_firstLine;
    float m_margin;
    TBString m_text;
    i32 m_visibleChars;
    R<TBUIPFloatingEditor> m_editor;
};
