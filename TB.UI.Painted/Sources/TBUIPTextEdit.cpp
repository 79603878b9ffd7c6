/*
 * Draws a multi-line text field and opens a floating editor in its place for editing. The field
 * keeps the text and the first visible line itself; OnFocus and OnClick hand both to a new editor
 * through _OpenEditor. The editor's two events bring them back through _TakeBack, after which the
 * field fires its own TextChanged or TextKillFocus. Only the editor held in m_editor counts: both
 * handlers drop events from another source.
 */
#include "TBUIPTextEdit.h"
#include "TBEventRegister.h"
#include "TBUIPFloatingEditor.h"
#include "TBUIPainter.h"
#include "TBXmlDom.h"

namespace
{
constexpr char16_t kEventTextChanged[] = u"TBUIPTextEdit::TextChanged";
constexpr char16_t kEventTextKillFocus[] = u"TBUIPTextEdit::TextKillFocus";
const TBEventRegister kRegisterTextChanged(u"TBUIPTextEdit", u"TextChanged", TBEvent(kEventTextChanged));
const TBEventRegister kRegisterTextKillFocus(u"TBUIPTextEdit", u"TextKillFocus",
                                             TBEvent(kEventTextKillFocus));

constexpr char16_t kStyleName[] = u"textedit";
constexpr i32 kDefaultLines = 4;
constexpr i32 kDefaultVisibleChars = 20;
constexpr float kMargin = 2.0f;
constexpr float kEditorScale = 1.0f;
constexpr float kDisabledMix = 0.25f;
constexpr int kAlignLeftTop = 5;
constexpr char16_t kMeasured[] = u"0";

// A present attribute as a decimal integer; true when it changed the value.
bool ReadInt(TBXmlDom const& element, char16_t const* name, i32& value)
{
    int found = 0;
    TBString const& text = element.attributes.Get(name, found);
    if (!found)
        return false;
    i32 const read = text.ToInt();
    if (read == value)
        return false;
    value = read;
    return true;
}
} // namespace

TBUIPTextEdit::TBUIPTextEdit(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPControl(name, parent), m_lines(kDefaultLines), m_firstLine(0), m_margin(kMargin),
      m_visibleChars(kDefaultVisibleChars)
{
}

TBUIPTextEdit::~TBUIPTextEdit()
{
    // The editor is created with this field's parent rather than the field, so the field deletes
    // it itself.
    m_editor.Delete();
}

TBEvent TBUIPTextEdit::EventTextChanged()
{
    return TBEvent(kEventTextChanged);
}

TBEvent TBUIPTextEdit::EventTextKillFocus()
{
    return TBEvent(kEventTextKillFocus);
}

TBString TBUIPTextEdit::GetStyleName()
{
    return kStyleName;
}

// ReadInt reports only a real change, so Lines="4" on a new field leaves the layout alone. A
// failing base Init returns 1 before either attribute is read.
u32 TBUIPTextEdit::Init(TBXmlDom const& element)
{
    if (TBUIPControl::Init(element))
        return 1;
    if (ReadInt(element, u"VisibleChars", m_visibleChars))
        InvalidateLayout();
    if (ReadInt(element, u"Lines", m_lines))
        InvalidateLayout();
    return 0;
}

// Equal text returns early, which spares a redraw when _TakeBack brings nothing new. TextChanged
// is not fired here but in OnEditorTextChanged.
u32 TBUIPTextEdit::SetText(TBString const& text)
{
    if (text == m_text)
        return 0;
    m_text = text;
    RequestRedraw();
    return 0;
}

TBVector2 TBUIPTextEdit::GetMinSize()
{
    // One "0" stands for the size of a character and a line. If it measures 8 by 16, the defaults
    // of 20 characters and 4 lines give 20 * 8 + 4 = 164 by 4 * 16 + 4 = 68.
    TBVector2 const zero = MeasureTextOrGlyphs(GetFont(), kMeasured);
    return TBVector2(float(m_visibleChars) * zero.x + 2.0f * m_margin,
                     float(m_lines) * zero.y + 2.0f * m_margin);
}

bool TBUIPTextEdit::AcceptsFocus()
{
    return IsEnabled();
}

void TBUIPTextEdit::OnReturn()
{
}

void TBUIPTextEdit::OnFocus()
{
    // The focus change can end in this field's deletion; self then reads null and no member may be
    // touched.
    R<TBUIPTextEdit> self(this);
    m_editor.Delete();
    if (TBWUIWidget::GetFocus().Get() != this)
        TBWUIWidget::SetFocus(R<TBWUIWidget>(this));
    if (!self)
        return;
    _OpenEditor();
}

void TBUIPTextEdit::OnClick(TBPoint2 const&)
{
    if (!IsEnabled())
        return;
    R<TBUIPTextEdit> self(this);
    // The focus change opens an editor of its own; the one opened here replaces it.
    if (TBWUIWidget::GetFocus().Get() != this)
        TBWUIWidget::SetFocus(R<TBWUIWidget>(this));
    if (!self)
        return;
    m_editor.Delete();
    _OpenEditor();
}

void TBUIPTextEdit::_OpenEditor()
{
    TBUIPFloatingEditor* editor =
        new TBUIPFloatingEditor(GetRect(), i32(kEditorScale), GetFont(), GetBackgroundColor(), GetTextColor(),
                                GetParent(), R<TBWUIWidget>(this), m_lines, false, 0);
    // Both handlers compare the event's source with m_editor, so it is set before they are
    // connected.
    m_editor = R<TBUIPFloatingEditor>(editor);
    editor->SetText(m_text);
    editor->SetTag(m_firstLine);
    editor->Connect(R<TBObject>(this), TBUIPFloatingEditor::EventLosedFocus(),
                    &TBUIPTextEdit::OnEditorLostFocus, R<TBObject>());
    editor->Connect(R<TBObject>(this), TBUIPFloatingEditor::EventTextChanged(),
                    &TBUIPTextEdit::OnEditorTextChanged, R<TBObject>());
}

void TBUIPTextEdit::_TakeBack()
{
    if (!m_editor)
        return;
    (void)SetText(m_editor->GetText());
    i32 const first = m_editor->GetTag();
    if (first != m_firstLine)
    {
        m_firstLine = first;
        RequestRedraw();
    }
}

void TBUIPTextEdit::OnEditorTextChanged(R<TBObject> const& source, TBEvent const&, R<TBObject> const&)
{
    // A change posted by an editor that was replaced since is not this field's text.
    if (!m_editor || source.Get() != static_cast<TBObject*>(m_editor.Get()))
        return;
    _TakeBack();
    Fire(EventTextChanged(), R<TBObject>());
}

void TBUIPTextEdit::OnEditorLostFocus(R<TBObject> const& source, TBEvent const&, R<TBObject> const&)
{
    if (!m_editor || source.Get() != static_cast<TBObject*>(m_editor.Get()))
        return;
    R<TBUIPTextEdit> self(this);
    // The text is taken while the editor is still held, and the kill-focus event goes last so that
    // listeners find the final text. Focus is cleared only if this field still has it, so another
    // widget that took it keeps it.
    _TakeBack();
    // Inside the editor's own dispatch: it outlives its deletion until the dispatch ends.
    m_editor.Delete();
    if (TBWUIWidget::GetFocus().Get() == this)
        TBWUIWidget::SetFocus(R<TBWUIWidget>());
    if (!self)
        return;
    Fire(EventTextKillFocus(), R<TBObject>());
}

void TBUIPTextEdit::OnRectChanged()
{
    TBUIPControl::OnRectChanged();
    if (!!m_editor)
        m_editor->Reposition(GetRect(), GetParent(), 1);
}

float TBUIPTextEdit::_LineHeight()
{
    return MeasureTextOrGlyphs(GetFont(), kMeasured).y;
}

void TBUIPTextEdit::Paint(TBUIPainter& painter)
{
    TBRect const& rect = GetRect();
    float const w = rect.GetWidth();
    float const h = rect.GetHeight();
    TBRect const whole(0.0f, 0.0f, w, h);
    TBString const styleClass = GetStyleClass();
    TBUIColor const background = GetBackgroundColor();
    TBUIColor const text = GetTextColor();
    bool const enabled = IsEnabled();
    (void)painter.PushClip(whole);
    // A disabled field is filled at 0.25 between the background and text colours and written at
    // 0.75, which leaves half the contrast.
    painter.SetColor(enabled ? background : background.Interpolate(text, kDisabledMix));
    (void)painter.FillRect(whole);
    painter.SetFont(GetFont());
    painter.SetColor(
        GetStyleColor(styleClass, IsHovered() ? StyleKeys::kHighlightColor : StyleKeys::kBorderColor));
    // The outline runs through the pixels its corners name: the last column and row inside.
    (void)painter.DrawRect(TBRect(0.0f, 0.0f, w - 1.0f, h - 1.0f));
    TBRect place(m_margin, m_margin, w - m_margin, h - m_margin);
    place.top -= float(m_firstLine) * _LineHeight();
    painter.SetColor(enabled ? text : background.Interpolate(text, 1.0f - kDisabledMix));
    (void)painter.DrawText(m_text, place, kAlignLeftTop, 0);
    (void)painter.Pop();
}
