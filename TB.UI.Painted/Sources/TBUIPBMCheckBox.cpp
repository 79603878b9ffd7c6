/*
 * Draws a check box as a state picture with its title to the right, in the font and colour of the
 * label style. A skin is a file name prefix: ApplySkin writes the four picture names made from it
 * into the widget's style, and measuring and painting look the pictures up there by state.
 * GetImagePosition lays out the same text rectangle as Paint in order to set the box on the
 * title's first baseline, so the two must change together.
 */
#include "TBUIPBMCheckBox.h"
#include "TBFreetype.h"
#include "TBUIPBMSkin.h"
#include "TBUIPImage.h"
#include "TBUIPLabel.h"
#include "TBUIPainter.h"
#include "TBXmlDom.h"

#include <algorithm>

namespace
{
constexpr char16_t kStyleName[] = u"bmcheckbox";
constexpr float kMeasureBox = 1000.0f;
constexpr int kAlignLeft = 1;
constexpr int kNoWrap = 0;

struct SkinName
{
    char16_t const* name;
    char16_t const* prefix;
};
// Indexed by skin number; the first name is never matched (any other name is skin 0).
constexpr SkinName kSkins[] = {
    {u"", u"#Icons/BMCheckBox"},
    {u"GrayInside", u"#Icons/BMCheckBox1"},
    {u"BlackOutside", u"#Icons/BMCheckBox2"},
    {u"BlackInsideLarge", u"#Icons/BMCheckBoxLarge"},
    {u"GrayInsideLarge", u"#Icons/BMCheckBox1Large"},
    {u"BlackOutsideLarge", u"#Icons/BMCheckBox2Large"},
};
constexpr int kSkinCount = int(sizeof kSkins / sizeof kSkins[0]);
} // namespace

TBUIPBMCheckBox::TBUIPBMCheckBox(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPCheckBox(name, parent), m_skin(SkinDefault)
{
    _TakeLabelLook();
    // Named with its class because a constructor runs before the derived part exists, so only this
    // class's version can apply.
    TBUIPBMCheckBox::ApplySkin();
}

TBUIPBMCheckBox::~TBUIPBMCheckBox()
{
}

// Copies the label's font and colour into this widget once, at construction, so later changes to
// the label style do not reach it through here.
void TBUIPBMCheckBox::_TakeLabelLook()
{
    SetFont(GetStyleFont(TBUIPLabel::StyleKeys::kLabelClass, StyleKeys::kFont));
    (void)SetStyleValue(GetStyleClass(), StyleKeys::kColor,
                        GetStyleColor(TBUIPLabel::StyleKeys::kLabelClass, StyleKeys::kColor).ToString());
}

TBString TBUIPBMCheckBox::GetStyleName()
{
    return kStyleName;
}

u32 TBUIPBMCheckBox::Init(TBXmlDom const& element)
{
    return SetAttributes(element.attributes);
}

void TBUIPBMCheckBox::SetSkin(TBString const& name)
{
    // A name that is not in the table, the empty one included, falls back to the default skin.
    // "GrayInsideLarge" selects entry 4, whose checked picture is
    // "#Icons/BMCheckBox1Large-checked.png".
    i32 skin = SkinDefault;
    for (int i = 1; i < kSkinCount; i++)
        if (name == kSkins[i].name)
            skin = i;
    // Setting the same skin again leaves the style alone, so picture names written there by others
    // survive.
    if (skin == m_skin)
        return;
    m_skin = skin;
    ApplySkin();
    // Skins may differ in picture size, which GetMinSize depends on.
    InvalidateLayout();
    RequestRedraw();
}

void TBUIPBMCheckBox::ApplySkin()
{
    _WriteSkin(kSkins[m_skin].prefix);
}

void TBUIPBMCheckBox::_WriteSkin(TBString const& prefix)
{
    TBString const styleClass = GetStyleClass();
    (void)SetStyleValue(styleClass, StyleKeys::kCheckedImage, prefix + u"-checked.png");
    (void)SetStyleValue(styleClass, StyleKeys::kUncheckedImage, prefix + u"-unchecked.png");
    (void)SetStyleValue(styleClass, StyleKeys::kDisabledCheckedImage, prefix + u"-disabled-checked.png");
    (void)SetStyleValue(styleClass, StyleKeys::kDisabledUncheckedImage, prefix + u"-disabled-unchecked.png");
}

TBVector2 TBUIPBMCheckBox::GetMinSize()
{
    TBVector2 text(kMeasureBox, kMeasureBox);
    MeasureText(GetFont(), GetTitle(), text);
    // Measured by the checked picture whatever the state, so toggling the box does not change the
    // layout. A 16 x 16 picture and a 50 x 20 title need 66 plus the gap in width and 20 in
    // height.
    TBVector2 const image = TBUIPImage::GetCachedImageSize(
        TBUIPBMSkin::LookupStyle(*this, GetStyleClass() + StyleKeys::kCheckedClass, StyleKeys::kImage));
    return TBVector2(image.x + kGap + text.x, std::max(image.y, text.y));
}

// The offered width does not matter, because the title is drawn without wrapping.
TBVector2 TBUIPBMCheckBox::GetMinSize(float)
{
    return GetMinSize();
}

void TBUIPBMCheckBox::OnEnter()
{
    TBUIPCheckBox::OnEnter();
    if (IsEnabled())
        SetCursor(CursorPointingHand);
}

void TBUIPBMCheckBox::OnLeave()
{
    // Reset without asking whether the box is enabled, since it may have been disabled while the
    // pointer was over it.
    SetCursor(CursorArrow);
    TBUIPCheckBox::OnLeave();
}

TBString TBUIPBMCheckBox::GetStateImageName()
{
    return TBUIPBMSkin::LookupStyle(*this, GetStateSelector(), StyleKeys::kImage);
}

TBPoint2 TBUIPBMCheckBox::GetImagePosition()
{
    TBVector2 const size = TBUIPImage::GetCachedImageSize(GetStateImageName());
    TBRect const& rect = GetRect();
    TBRect const text(size.x + kGap, 0.0f, rect.GetWidth(), rect.GetHeight());
    // The box sits on the first line: the caret before the first character is on its baseline.
    TBString const& title = GetTitle();
    TBPoint2 caret;
    TBVector2 caretSize;
    // An empty title is measured as "0", which still yields a baseline to stand on. A nonzero
    // result means failure.
    if (TBFreetype::GetInstance().GetCaretPosition(title.IsEmpty() ? TBString(u"0") : title, GetFont(), text,
                                                   kAlignLeft, false, 0, caret, caretSize))
        caret = TBPoint2(0.0f, size.y - 1.0f); // no font: the box at the top
    // A box taller than the first line stays within the control rather than rising above it.
    float const lowest = std::max(0.0f, rect.GetHeight() - size.y);
    // The picture's bottom row lands on the baseline: with the baseline at 15, a picture 12 high
    // and a control 24 high, y is 15 - 12 + 1 = 4, below the limit of 12. A picture taller than
    // the control starts at 0.
    return TBPoint2(0.0f, std::max(0.0f, std::min(caret.y - size.y + 1.0f, lowest)));
}

void TBUIPBMCheckBox::Paint(TBUIPainter& painter)
{
    // Read once, so that the title colour and the picture come from the same state.
    TBString const selector = GetStateSelector();
    painter.SetColor(TBUIPBMSkin::LookupStyleColor(*this, selector, StyleKeys::kColor));
    painter.SetFont(GetFont());
    TBRect const& rect = GetRect();
    TBRect text(0.0f, 0.0f, rect.GetWidth(), rect.GetHeight());
    R<TBUIImage> const image =
        TBUIPImage::GetCachedImage(TBUIPBMSkin::LookupStyle(*this, selector, StyleKeys::kImage));
    // Without a picture the title starts at the left edge instead of leaving a hole.
    if (!!image)
    {
        text.left = image->GetSize().x + kGap;
        (void)painter.DrawImage(image, GetImagePosition());
    }
    // A font that does not load draws no title; the box stands.
    (void)painter.DrawText(GetTitle(), text, kAlignLeft, kNoWrap);
}
