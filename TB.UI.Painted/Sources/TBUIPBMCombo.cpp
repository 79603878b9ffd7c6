/*
 * Implements a combo box whose look comes from a table of presets, with an in-place editor and a
 * popup list. SetMode picks a preset and _Apply copies it into the members that measuring,
 * painting and the popup read. OpenEditor lays an edit into the combo's own grid cell, while
 * OpenPopup builds a window holding an item browser and a scroll bar. Either one is kept in m_open
 * and reports back through OnChanged and OnLosedFocus. Those two handle the in-place edit
 * themselves and pass events from other sources to the base class.
 */
#include "TBUIPBMCombo.h"
#include "TBUIPBMEdit.h"
#include "TBUIPBMItemBrowser.h"
#include "TBUIPBMScrollBar.h"
#include "TBUIPBMSkin.h"
#include "TBUIPComboView.h"
#include "TBUIPImage.h"
#include "TBUIPLabel.h"
#include "TBWUILayoutGrid.h"
#include "TBWUIPRoot.h"
#include "TBWUIWindow.h"
#include "TBXmlDom.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr char16_t kEditorName[] = u"Editor";
constexpr char16_t kUnveiledMode[] = u"3";
constexpr float kDisabledMix = 0.5f;
constexpr float kPopupMaxHeight = 300.0f;
constexpr float kEntryAllowance = 16.0f;
// The alpha of the prehighlight keeps only its top bit.
constexpr u32 kPrehighlightAlphaMask = 0x80000000u;
constexpr u32 kRgbMask = 0x00FFFFFFu;
constexpr u32 kOpaqueWhite = 0xFFFFFFFFu;
// Right, top and bottom: the scroll bar stands at the cell's right edge, full height.
constexpr int kScrollAnchors = 14;
} // namespace

// The constructor applies entry 0, and SetMode searches from entry 1 on. An entry with an empty
// shape gets a filled and outlined rectangle instead of a picture, or no frame at all if it also
// drops the horizontal margins.
TBUIPBMCombo::Preset const TBUIPBMCombo::Presets[5] = {
    {u"", 0xFF707070u, 0xFFDCDCDCu, 0xFFFFFFFFu, 14.0f, 4.0f, 10.0f, 2.0f, 28.0f, u"10", u"",
     u"#Icons/BMComboArrow.png", u"#Icons/BMComboArrowH.png#Multiply", false},
    {u"1", 0xFF666666u, 0xFFDCDCDCu, 0xFFFFFFFFu, 8.0f, 7.0f, 16.0f, 7.0f, 31.0f, u"20",
     u"#Icons/BMComboShape1.png", u"#Icons/BMComboArrow1.png", u"#Icons/BMComboArrow1H.png#Multiply", false},
    {u"2", 0xFF666666u, 0xFFDCDCDCu, 0xFFFBFBFBu, 6.0f, 5.0f, 14.0f, 4.0f, 26.0f, u"10",
     u"#Icons/BMComboShape2.png", u"#Icons/BMComboArrow2.png", u"#Icons/BMComboArrow2H.png#Multiply", false},
    {u"3", 0xFF999999u, 0xFF212121u, 0xFF333333u, 8.0f, 4.0f, 12.0f, 6.0f, 27.0f, u"20",
     u"#Icons/BMComboShape3.png", u"#Icons/BMComboArrow3.png", u"#Icons/BMComboArrow3H.png#Multiply", false},
    {u"4", 0xFF989898u, 0xFFFFFFFFu, 0xFFFFFFFFu, 8.0f, 4.0f, 0.0f, 4.0f, 15.0f, u"30", u"",
     u"#Icons/BMComboArrow2.png", u"#Icons/BMComboArrow2H.png#Multiply", true},
};

TBUIPBMCombo::TBUIPBMCombo(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPCombo(name, parent), m_mainColor(TBUIPBMSkin::GetMainColor()), m_rowSpacing(0.0f),
      m_arrowWidth(0.0f), m_noHorizontalMargins(0)
{
    // A count below 1 makes GetMinSize follow the text and lets the popup widen to its entries.
    m_visibleChars = -1;
    _Apply(Presets[0]);
}

TBUIPBMCombo::~TBUIPBMCombo() = default;

u32 TBUIPBMCombo::Init(TBXmlDom const& element)
{
    if (TBUIPCombo::Init(element))
        return 1;
    int found = 0;
    TBString const& mode = element.attributes.Get(u"Mode", found);
    if (found)
        SetMode(mode);
    return 0;
}

// The name is stored even if no preset matches, and the look then stays as it was. An empty name
// matches nothing here because the search skips entry 0, so it does not bring the first look back.
void TBUIPBMCombo::SetMode(TBString const& mode)
{
    m_mode = mode;
    for (i32 i = 1; i < i32(sizeof Presets / sizeof Presets[0]); i++)
        if (mode == Presets[i].mode)
        {
            _Apply(Presets[i]);
            break;
        }
    RequestRedraw();
}

void TBUIPBMCombo::_Apply(Preset const& preset)
{
    m_textColor = TBUIColor(preset.textColor);
    m_borderColor = TBUIColor(preset.borderColor);
    m_backgroundColor = TBUIColor(preset.backgroundColor);
    m_textMargins = TBRect(preset.marginLeft, preset.marginTop, preset.marginRight, preset.marginBottom);
    m_arrowWidth = preset.arrowWidth;
    m_labelLevel = preset.labelLevel;
    m_shapeURL = preset.shape;
    m_arrowURL = preset.arrow;
    m_arrowHighlightURL = preset.arrowHighlighted;
    m_noHorizontalMargins = preset.noHorizontalMargins ? 1 : 0;
    m_rowSpacing = 0.0f;
    // The cut belongs to this look alone: a look applied again must not add a second one.
    m_horizontal.RemoveAll();
    m_vertical.RemoveAll();
    R<TBUIImage> const shape = TBUIPImage::GetCachedImage(m_shapeURL);
    // Without the picture the cut lists stay empty; Paint tests for that before it takes the
    // address of their first element.
    if (!shape)
        return;
    TBVector2 const size = shape->GetSize();
    m_horizontal.Add(TBUIPainter::Stretch{kShapeBorder, 0.0f});
    // Only this middle piece has a stretch weight, so the left border and the arrow's strip keep
    // their width at any combo size. With a border of 5 and an arrow strip of 31, a picture 100
    // wide leaves 64 here.
    m_horizontal.Add(TBUIPainter::Stretch{size.x - kShapeBorder - m_arrowWidth, 1.0f});
    m_horizontal.Add(TBUIPainter::Stretch{m_arrowWidth, 0.0f});
    m_vertical.Add(TBUIPainter::Stretch{kShapeBorder, 0.0f});
    m_vertical.Add(TBUIPainter::Stretch{size.y - 2.0f * kShapeBorder, 1.0f});
    m_vertical.Add(TBUIPainter::Stretch{kShapeBorder, 0.0f});
}

TBUIFont TBUIPBMCombo::GetLabelFont()
{
    return GetStyleFont(TBUIPLabel::StyleKeys::kLevelClass + m_labelLevel, TBUIPLabel::StyleKeys::kFont);
}

// Without a fixed number of characters the size follows the current text, with four letters
// standing in for an empty one: text 60 wide, a strip of 31 and margins of 8 and 16 give 115. With
// a fixed number it is that many zeros, the margins and the arrow picture's own width, whatever
// the text.
TBVector2 TBUIPBMCombo::GetMinSize()
{
    TBUIFont const font = GetLabelFont();
    TBRect const& m = m_textMargins;
    if (m_visibleChars < 1)
    {
        TBVector2 const text = MeasureTextOrGlyphs(font, m_text.IsEmpty() ? TBString(u"XXXX") : m_text);
        float const across = m_noHorizontalMargins ? 0.0f : m.left + m.right;
        return TBVector2(text.x + m_arrowWidth + across, m.top + m.bottom + text.y);
    }
    // A missing arrow counts 0 wide, not as the measuring bounds.
    float const arrow = TBUIPImage::GetCachedImageSize(m_arrowURL).x;
    TBVector2 const zero = MeasureTextOrGlyphs(font, u"0");
    return TBVector2(m.left + m.right + float(m_visibleChars) * zero.x + arrow, m.top + m.bottom + zero.y);
}

void TBUIPBMCombo::Paint(TBUIPainter& painter)
{
    painter.SetFont(GetLabelFont());
    TBRect const& own = GetRect();
    float const w = own.GetWidth();
    float const h = own.GetHeight();
    TBRect const rect(0.0f, 0.0f, w, h);
    bool const idleLight = IsIdleLight();
    bool const enabled = IsEnabled();

    // The idle light state and the looks without horizontal margins draw no frame, so whatever
    // lies behind the combo stays visible around the text.
    if (!idleLight && !m_noHorizontalMargins)
    {
        if (m_shapeURL.IsEmpty())
        {
            painter.SetColor(enabled ? m_backgroundColor
                                     : m_backgroundColor.Interpolate(m_textColor, kDisabledMix));
            (void)painter.FillRect(rect);
            painter.SetColor(m_borderColor);
            // On the edge pixels: the painting is clipped to the widget.
            (void)painter.DrawRect(TBRect(0.0f, 0.0f, w - 1.0f, h - 1.0f));
        }
        else
        {
            R<TBUIImage> const shape = TBUIPImage::GetCachedImage(m_shapeURL);
            if (!!shape)
            {
                // The cuts were made when the look was applied. If the picture could not be had
                // then but can be now, the lists are empty and the whole picture is stretched
                // evenly instead.
                if (m_horizontal.GetCount() > 0 && m_vertical.GetCount() > 0)
                    (void)painter.DrawImageStretched(shape, rect, &m_horizontal[0], m_horizontal.GetCount(),
                                                     &m_vertical[0], m_vertical.GetCount());
                else
                {
                    TBVector2 const size = shape->GetSize();
                    (void)painter.DrawImage(shape, TBRect(0.0f, 0.0f, size.x, size.y), rect, 1,
                                            TBUIColor(kOpaqueWhite));
                }
            }
        }
    }

    TBRect const& m = m_textMargins;
    TBRect textRect(m.left, m.top, w - m.right, h - m.bottom);
    // These looks give the text the full width, the arrow's strip included, which matches
    // GetMinSize leaving the side margins out.
    if (m_noHorizontalMargins)
    {
        textRect.left = 0.0f;
        textRect.right = w;
    }
    // The idle light state inverts the text: its rectangle is filled with the text colour and the
    // letters take the contrasting one.
    if (idleLight)
    {
        painter.SetColor(m_textColor);
        (void)painter.FillRect(textRect);
        painter.SetColor(m_textColor.GetContrastColor());
    }
    else
        painter.SetColor(enabled ? m_textColor : m_textColor.Interpolate(m_backgroundColor, kDisabledMix));
    (void)painter.DrawText(m_text, textRect, TBAlignLeft, 0);

    // Unless the look is the strong one, the arrow shows only under the pointer. Nothing but the
    // arrow and its veil may follow this return.
    if (m_look != kLookStrong && !IsHovered())
        return;
    R<TBUIImage> const arrow = TBUIPImage::GetCachedImage(m_highlighted ? m_arrowHighlightURL : m_arrowURL);
    if (!arrow)
        return;
    // The arrow is centred in the strip at the right edge: with w = 200 and a strip of 28, a
    // picture 12 wide starts at 172 + 8 = 180.
    TBRect const place = TBRect(w - m_arrowWidth, 0.0f, w, h).Align(arrow->GetSize(), TBAlignCenter);
    (void)painter.DrawImage(arrow, TBPoint2(place.left, place.top));
    // A disabled arrow is dimmed by painting a veil over the picture's rectangle, so this must
    // come after the image. Mode 3 does without the veil.
    if (!enabled && m_mode != kUnveiledMode)
    {
        painter.SetColor(TBUIColor(kVeilColor));
        (void)painter.FillRect(place);
    }
}

// ---- In-place edit

void TBUIPBMCombo::OpenEditor()
{
    R<TBWUIContainer> const parent = GetParent();
    R<TBWUILayoutGrid> grid;
    if (!!parent)
        grid.SafeSet(parent->GetLayout());
    int anchors = 0;
    int column = -1;
    int row = -1;
    int columns = 1;
    int rows = 1;
    // Column and row start at -1 and stay negative if there is no grid, which is what selects the
    // fallback below.
    if (!!grid)
        (void)grid->GetCell(GetName(), anchors, column, row, columns, rows);
    if (column < 0 || row < 0)
    {
        // Nowhere to lay the edit: the floating editor over the combo instead.
        TBUIPCombo::OpenEditor();
        return;
    }
    // The edit gets the combo's anchors, cell and spans, so it covers the same place in the
    // parent's layout.
    TBUIPBMEdit* edit = new TBUIPBMEdit(kEditorName, parent);
    (void)grid->SetCell(kEditorName, anchors, column, row, columns, rows, TBWUILayoutGrid::Margins());
    m_open = edit;
    // In value mode the format is set before the value, and _Commit reads a value back; otherwise
    // plain text goes both ways.
    if (m_valueMode)
    {
        edit->SetFormat(m_format);
        (void)edit->SetValue(m_value);
    }
    else
        (void)edit->SetText(m_text);
    // The handlers are connected after the edit has its content, so that setting it up comes
    // before any commit.
    R<TBObject> const self(this);
    edit->Connect(self, TBUIPEdit::EventTextChanged(), &TBUIPBMCombo::OnChanged, R<TBObject>());
    edit->Connect(self, TBUIPEdit::EventTextKillFocus(), &TBUIPBMCombo::OnLosedFocus, R<TBObject>());
    edit->InvalidateLayout();
    // Focus comes last because losing it is what ends the edit, through OnLosedFocus.
    TBWUIWidget::SetFocus(R<TBWUIWidget>(edit));
}

void TBUIPBMCombo::_Commit(TBUIPEdit* edit)
{
    if (m_valueMode)
        (void)SetValue(edit->GetValue());
    else
        (void)SetText(edit->GetText());
}

void TBUIPBMCombo::OnChanged(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument)
{
    // The popup's browser is connected to this handler too. The handle stays empty for a source
    // that is not the in-place edit, and the base class then takes the event.
    R<TBUIPBMEdit> edit;
    edit.SafeSet(source);
    if (!edit)
    {
        TBUIPCombo::OnChanged(source, event, argument);
        return;
    }
    _Commit(edit.Get());
    Fire(GetTextChangedEvent(), R<TBObject>());
}

void TBUIPBMCombo::OnLosedFocus(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument)
{
    R<TBUIPBMEdit> edit;
    edit.SafeSet(source);
    if (!edit)
    {
        TBUIPCombo::OnLosedFocus(source, event, argument);
        return;
    }
    // The order matters: the text is read while the edit still exists, then the edit is deleted
    // and m_open cleared. Listeners to the last event thus find the new text in place and no
    // editor open.
    _Commit(edit.Get());
    edit.Delete();
    m_open = R<TBObject>();
    Fire(GetTextKillFocusEvent(), R<TBObject>());
}

// ---- Popup

void TBUIPBMCombo::OpenPopup()
{
    TBRect const& m = m_textMargins;
    TBUIFont const font = GetLabelFont();
    // The row height must be computed as the browser computes its line height, rounding included,
    // or the window would not fit whole rows. Text 17 high without spacing and a top margin of 4
    // give a pitch of 21, so ten items take 214 and the window 222.
    float const row = std::floor(MeasureTextOrGlyphs(font, u"0").y + m_rowSpacing);
    float const pitch = row + m.top;
    // No items, no rows: the window is only its two top margins high.
    float height = m_items.GetCount() > 0 ? float(m_items.GetCount()) * pitch + m.top : 0.0f;
    // A long list is cut to whole rows: at a pitch of 21, twenty items would need 424, so 14 rows
    // remain and the height is 14 * 21 + 4 = 298.
    if (height > kPopupMaxHeight)
        height = std::floor(kPopupMaxHeight / pitch) * pitch + m.top;
    float const windowHeight = height + 2.0f * m.top;
    TBTList<TBString> const& entries = GetEntries();
    float width = GetRect().GetWidth();
    // With a fixed number of characters the popup keeps the combo's width; otherwise the widest
    // entry plus the allowance may widen it, but nothing makes it narrower.
    if (m_visibleChars < 1)
        for (i32 i = 0; i < entries.GetCount(); i++)
            width = std::max(width, MeasureTextOrGlyphs(font, entries[i]).x + kEntryAllowance);
    // A flat combo's popup starts below it; a shaped one overlaps its last pixel row.
    float top = GetRect().GetHeight();
    if (m_shapeURL.IsEmpty())
        width += 1.0f;
    else
        top -= 1.0f;
    TBRect const screen = GetPopupScreenRect(width, windowHeight, top);

    TBWUIWindow* window = NewPopupWindow(GetParent());
    m_open = window;
    R<TBWUIContainer> const frame(window);
    TBWUIPRoot* root = new TBWUIPRoot(u"Root", frame);
    (void)root->SetStyle(GetStyle());
    (void)TBWUILayoutGrid::SetSingle(frame, R<TBWUIWidget>(root));

    R<TBWUIContainer> const inside(root);
    TBUIPBMItemBrowser* browser = new TBUIPBMItemBrowser(u"Browser", inside);
    (void)browser->SetItemView(R<TBUIPItemView>(new TBUIPComboView(R<TBObject>(browser))));
    (void)TBWUILayoutGrid::SetSingle(inside, R<TBWUIWidget>(browser));
    browser->SetFrameColor(m_borderColor);
    // Label level, padding and gap repeat the figures behind the row pitch above. They must be set
    // before the details mode is chosen, since the browser works out its cell geometry on entering
    // that mode and a later gap would not reach it.
    browser->SetLabelLevel(m_labelLevel);
    browser->SetLinePadding(m_rowSpacing);
    browser->SetDetailsGap(TBVector2(m.left, m.top));
    browser->SetHeaderVisible(false);
    (void)browser->SetViewMode(TBUIPItemBrowser::kModeDetails);
    (void)browser->SetItems(entries);
    (void)browser->SetSortable(false);
    (void)browser->SetColumnWidth(TBString(), width);

    // The chosen row shows no band of its own; the row under the pointer a half-transparent mix
    // of the main colour and the background.
    TBUIColor const mix = m_mainColor.Interpolate(m_backgroundColor, 0.5f);
    // Clearing the alpha byte makes the chosen row's band fully transparent; that row is told
    // apart by its text, which takes the main colour.
    browser->SetHighlightColor(TBUIColor(m_backgroundColor.GetValue() & kRgbMask));
    browser->SetPrehighlightColor(
        TBUIColor((mix.GetValue() & kRgbMask) | (mix.GetValue() & kPrehighlightAlphaMask)));
    browser->SetThumbnailBackgroundColor(m_backgroundColor);
    browser->SetViewColor(m_backgroundColor);
    browser->SetViewTextColor(m_textColor);
    browser->SetViewTextPrehighlightColor(m_textColor);
    browser->SetViewTextHighlightColor(m_mainColor);

    TBUIPBMScrollBar* bar = new TBUIPBMScrollBar(u"Scroll", inside);
    bar->SetVertical(true);
    (void)browser->SetScrollBar(R<TBUIPScrollBar>(bar));
    (void)browser->Select(m_text);
    R<TBWUILayoutGrid> grid;
    grid.SafeSet(root->GetLayout());
    if (!!grid)
        (void)grid->SetCell(u"Scroll", kScrollAnchors, 0, 0, 1, 1, TBWUILayoutGrid::Margins());

    // Connected after Select, so marking the current text comes before the combo listens for a
    // choice by the user.
    R<TBObject> const self(this);
    browser->Connect(self, TBUIPItemBrowser::EventSelection(), &TBUIPBMCombo::OnChanged, R<TBObject>());
    window->Connect(self, TBWUIWindow::EventLosedFocus(), &TBUIPBMCombo::OnLosedFocus, R<TBObject>());
    // The bounds are set before the window is shown, so it does not appear at another place first.
    window->SetBounds(screen);
    window->SetVisible(true);
}
