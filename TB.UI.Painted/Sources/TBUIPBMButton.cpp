/*
 * Draws a push button as a picture stretched over its rectangle with the title on top. The state
 * chooses both: GetStateImageName and GetStateTitleColor test the same conditions in the same
 * order, so a change to one needs the same change in the other to keep picture and title colour
 * matched. Init reads the small size and the grey look from the element. GetLabelFont serves both
 * GetMinSize and Paint, so the title is measured in the font it is drawn in.
 */
#include "TBUIPBMButton.h"
#include "TBUIPBMSkin.h"
#include "TBUIPImage.h"
#include "TBUIPLabel.h"
#include "TBUIPainter.h"
#include "TBXmlDom.h"

namespace
{
constexpr char16_t kLevelNormal[] = u"31";
constexpr char16_t kLevelSmall[] = u"21";
constexpr float kMeasureBox = 1000.0f;
constexpr float kPadNormal = 60.0f;
constexpr float kPadSmall = 30.0f;
constexpr float kPadHeight = 12.0f;
constexpr int kAlignCentre = 0;
// The painter's flag for one line without wrapping.
constexpr int kSingleLine = 0;
} // namespace

// Before C++17 a static constexpr array that is used by address needs this definition outside the
// class.
constexpr char16_t TBUIPBMButton::kNormalImage[];
constexpr char16_t TBUIPBMButton::kHoverImage[];
constexpr char16_t TBUIPBMButton::kDisabledImage[];
constexpr char16_t TBUIPBMButton::kColorImage[];
constexpr char16_t TBUIPBMButton::kColorHoverImage[];

TBUIPBMButton::TBUIPBMButton(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPButton(name, parent), m_normalImage(kNormalImage), m_hoverImage(kHoverImage),
      m_disabledImage(kDisabledImage), m_colorImage(kColorImage), m_colorHoverImage(kColorHoverImage),
      m_labelLevel(kLevelNormal), m_grayTitle(kGrayTitle), m_grayHoverTitle(kHoverTitle),
      m_disabledTitle(kDisabledTitle), m_colorTitle(TBUIPBMSkin::GetMainColor()),
      m_colorHoverTitle(kHoverTitle), m_gray(0)
{
}

TBUIPBMButton::~TBUIPBMButton()
{
}

u32 TBUIPBMButton::Init(TBXmlDom const& element)
{
    // When the base fails, "Mode" and "Gray" are not read and the button keeps its normal size and
    // coloured look.
    if (TBUIPButton::Init(element))
        return 1;
    int found = 0;
    TBString const& mode = element.attributes.Get(u"Mode", found);
    if (found && mode == u"small")
    {
        m_labelLevel = kLevelSmall;
        // The small level changes both the font and the padding, so the minimum size has to be
        // asked for again.
        InvalidateLayout();
    }
    TBString const& gray = element.attributes.Get(u"Gray", found);
    if (found)
    {
        m_gray = gray.ToInt();
        RequestRedraw();
    }
    return 0;
}

TBUIFont TBUIPBMButton::GetLabelFont()
{
    TBUIFont font =
        GetStyleFont(TBUIPLabel::StyleKeys::kLevelClass + m_labelLevel, TBUIPLabel::StyleKeys::kFont);
    // A font size of -1 means that none was set, and the size from the label style stands.
    if (GetFontSize() != -1)
        font.SetSize(float(GetFontSize()));
    return font;
}

TBVector2 TBUIPBMButton::GetMinSize()
{
    TBVector2 size(kMeasureBox, kMeasureBox);
    MeasureText(GetLabelFont(), GetTitle(), size);
    // A title of 80 x 16 gives 140 x 28 for a normal button and 110 x 28 for a small one.
    size.x += m_labelLevel == kLevelSmall ? kPadSmall : kPadNormal;
    size.y += kPadHeight;
    return size;
}

bool TBUIPBMButton::_UsesGray() const
{
    // A default button keeps the coloured look even when "Gray" is set.
    return m_gray != 0 && !IsDefault();
}

TBString TBUIPBMButton::GetStateImageName()
{
    // Disabled comes first, so a disabled button shows no hover picture even while it is
    // highlighted.
    if (!IsEnabled())
        return m_disabledImage;
    bool const hover = IsHovered() || IsHighlighted();
    if (_UsesGray())
        return hover ? m_hoverImage : m_normalImage;
    return hover ? m_colorHoverImage : m_colorImage;
}

TBUIColor TBUIPBMButton::GetStateTitleColor()
{
    if (!IsEnabled())
        return m_disabledTitle;
    bool const hover = IsHovered() || IsHighlighted();
    if (_UsesGray())
        return hover ? m_grayHoverTitle : m_grayTitle;
    return hover ? m_colorHoverTitle : m_colorTitle;
}

void TBUIPBMButton::Paint(TBUIPainter& painter)
{
    painter.SetMode(1);
    TBString const image = GetStateImageName();
    TBUIColor const color = GetStateTitleColor();
    // Every state is cut by the normal picture's size.
    TBVector2 const size = TBUIPImage::GetCachedImageSize(m_normalImage);
    TBUIPainter::Stretch horizontal[3];
    TBUIPainter::Stretch vertical[3];
    TBUIPBMSkin::Segments(size.x, kBorder, horizontal);
    TBUIPBMSkin::Segments(size.y, kBorder, vertical);
    TBRect const& rect = GetRect();
    TBRect const whole(0.0f, 0.0f, rect.GetWidth(), rect.GetHeight());
    (void)TBUIPBMSkin::DrawStretched(painter, image, whole, horizontal, vertical);
    painter.SetFont(GetLabelFont());
    painter.SetColor(color);
    // A font that does not load draws no title; the picture stands.
    (void)painter.DrawText(GetTitle(), whole, kAlignCentre, kSingleLine);
}
