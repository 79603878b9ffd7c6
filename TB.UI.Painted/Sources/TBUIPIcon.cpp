/*
 * Paints a pressable picture icon with an optional title in one of three layouts, or the title
 * alone when no picture is set. Init fills the state from XML attributes; the setters change it
 * later and ask for a redraw, plus a new layout where the size depends on the change.
 * RebuildHighlight derives a recoloured copy from the picture and the highlight colour, so it has
 * to run after either is replaced. Paint chooses between the two pictures from the hover,
 * highlight and enabled state, and GetMinSize uses the same layout value to report the room
 * needed.
 */
#include "TBUIPIcon.h"
#include "TBError.h"
#include "TBStream.h"
#include "TBStreamAccess.h"
#include "TBStreamCallback.h"
#include "TBUIPainter.h"
#include "TBXmlDom.h"

#include <algorithm>

namespace
{
constexpr u32 kOpaqueNavy = 0xFF000080u;
constexpr u32 kOpaqueBlack = 0xFF000000u;
using Keys = TBUIPIcon::StyleKeys;
constexpr char16_t const* kIcon = Keys::kIconClass;
constexpr char16_t const* kIconLargeText = Keys::kLargeTextClass;
constexpr char16_t kRepositoryPrefix[] = u"tbcm:";
constexpr float kTitleBox = 1000.0f;
constexpr float kTitlePadding = 8.0f;
constexpr float kTitleGap = 4.0f;
constexpr int kAlignTop = 4;
constexpr int kAlignLeft = 1;

bool HasPixels(TBUIImage const* image)
{
    if (!image)
        return false;
    TBVector2 const size = image->GetSize();
    return size.x > 0.0f && size.y > 0.0f;
}
} // namespace

TBUIPIcon::TBUIPIcon(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPControl(name, parent), m_highlightColor(kOpaqueNavy), m_layout(LayoutIcon), m_highlighted(0)
{
    m_title = GetNLSText(u"Title", name);
}

TBUIPIcon::~TBUIPIcon() = default;

TBString TBUIPIcon::GetSelector() const
{
    return m_layout == LayoutLargeText ? kIconLargeText : kIcon;
}

TBUIFont TBUIPIcon::GetIconFont()
{
    return GetStyleFont(GetSelector(), Keys::kFont);
}

bool TBUIPIcon::IsActive() const
{
    // Exclusive or: a press inverts the look. A plain icon looks active while pressed, and a
    // highlighted one looks inactive while pressed.
    return (m_highlighted != 0) != IsPressed();
}

void TBUIPIcon::SetImage(TBUIImage* image)
{
    if (image == m_image.Get())
        return;
    m_image.SetObject(image);
    RebuildHighlight();
    RequestRedraw();
    InvalidateLayout();
}

void TBUIPIcon::SetTitle(TBString const& title)
{
    if (title == m_title)
        return;
    m_title = title;
    RequestRedraw();
    InvalidateLayout();
}

void TBUIPIcon::SetLayout(i32 layout)
{
    if (layout == m_layout)
        return;
    m_layout = layout;
    RequestRedraw();
    InvalidateLayout();
}

void TBUIPIcon::SetHighlighted(bool highlighted)
{
    // Reduced to 0 or 1 so that the comparison with the stored field is exact. The size does not
    // depend on this flag, so a redraw is enough.
    u32 const value = highlighted ? 1 : 0;
    if (value == m_highlighted)
        return;
    m_highlighted = value;
    RequestRedraw();
}

void TBUIPIcon::RebuildHighlight()
{
    // The old copy goes first, so each early return below leaves no recoloured picture. Paint then
    // uses the plain one, with DrawHighlight in the layouts other than LayoutLargeText.
    m_highlightedImage.Delete();
    if (!HasPixels(m_image.Get()))
        return;
    TBObjectDeleteHandler<TBUIImage> copy(new TBUIImage);
    if (copy->SetData(m_image->GetData()))
        return;
    TBUIImageData& data = copy->GetData();
    TBUIColor* pixels = data.GetPixels();
    // The first pixel decides: a picture that starts with a fully transparent pixel gets no
    // recoloured copy. HasPixels above makes sure that this pixel exists.
    if (pixels[0].GetAlpha() == 0)
        return;
    float a, h, s, l;
    m_highlightColor.GetHSL(a, h, s, l);
    size_t const count = size_t(data.GetWidth()) * size_t(data.GetHeight());
    for (size_t i = 0; i < count; i++)
    {
        float pa, ph, ps, pl;
        pixels[i].GetHSL(pa, ph, ps, pl);
        // Alpha and lightness stay those of the pixel while hue and saturation come from the
        // highlight colour, so shading and soft edges survive. With a blue highlight, a light red
        // pixel becomes a light blue one.
        pixels[i] = TBUIColor::FromHSL(pa, h, s, pl);
    }
    m_highlightedImage = std::move(copy);
}

u32 TBUIPIcon::Init(TBXmlDom const& element)
{
    if (TBUIPControl::Init(element))
        return 1;
    TBTDictionary<TBString, TBString> const& attributes = element.attributes;
    int found = 0;
    // Read before Icon because RebuildHighlight, called there, uses m_highlightColor. A text that
    // does not parse keeps the previous colour, and Init goes on.
    TBString const& highlight = attributes.Get(u"HighlightColor", found);
    if (found)
    {
        TBError::ReentryProtection quiet;
        TBUIColor color;
        if (color.FromString(highlight) == 0)
            m_highlightColor = color;
    }
    TBString const& icon = attributes.Get(u"Icon", found);
    if (found)
    {
        TBObjectDeleteHandler<TBUIImage> picture(new TBUIImage);
        if (icon.StartsWith(kRepositoryPrefix))
        {
            TBObjectDeleteHandler<TBStream> stream;
            if (TBStreamAccess::OpenRead(icon, stream, R<TBStreamCallback>()))
                return 1;
            // A picture that does not decode stays empty.
            TBError::ReentryProtection quiet;
            (void)picture->Load(*stream);
        }
        else
        {
            TBError::ReentryProtection quiet;
            (void)picture->LoadResource(icon);
        }
        m_image = std::move(picture);
        RebuildHighlight();
        RequestRedraw();
        InvalidateLayout();
    }
    TBString const& mode = attributes.Get(u"Mode", found);
    if (found)
    {
        if (mode == u"Large")
            SetLayout(LayoutLarge);
        else if (mode == u"LargeText")
        {
            // The title set here is a default: Description is looked up with Title as its fallback
            // value, and Title with the control's name as its own. The Label attribute is read
            // later and replaces the result.
            SetLayout(LayoutLargeText);
            SetTitle(GetNLSText(u"Description", GetNLSText(u"Title", GetName())));
        }
        else
            SetLayout(LayoutIcon);
    }
    TBString const& background = attributes.Get(u"bg", found);
    if (found)
    {
        unsigned int value = 0;
        // A malformed colour ends Init with an error; the attributes handled above stay applied
        // and Label is not read.
        if (background.ParseHex(value))
            return 1;
        TBUIColor const color(value);
        SetBackgroundColor(color);
        SetTextColor(color.GetContrastColor());
    }
    TBString const& label = attributes.Get(u"Label", found);
    if (found)
        SetTitle(label);
    return 0;
}

TBVector2 TBUIPIcon::GetMinSize()
{
    TBVector2 title(kTitleBox, kTitleBox);
    MeasureText(GetIconFont(), m_title, title);
    title.x += kTitlePadding;
    title.y += kTitlePadding;
    if (!m_image)
        return title;
    TBVector2 const picture = m_image->GetSize();
    // With a title measured at 60 x 14, padded to 68 x 22, and a 32 x 32 picture: LayoutIcon gives
    // 32 x 32, LayoutLarge 68 x 54 with the title under the picture, and LayoutLargeText 100 x 32
    // with the title beside it.
    switch (m_layout)
    {
    case LayoutIcon:
        return picture;
    case LayoutLarge:
        return TBVector2(std::max(title.x, picture.x), title.y + picture.y);
    case LayoutLargeText:
        return TBVector2(title.x + picture.x, std::max(title.y, picture.y));
    default:
        return TBVector2(0.0f, 0.0f);
    }
}

void TBUIPIcon::OnEnter()
{
    OnPressablePointer(Pointer::Enter, kPressHand);
}

void TBUIPIcon::OnLeave()
{
    OnPressablePointer(Pointer::Leave, kPressHand);
}

void TBUIPIcon::OnClick(TBPoint2 const&)
{
    OnPressablePointer(Pointer::Click, kPressHand);
}

void TBUIPIcon::_FillState(TBUIPainter& painter, TBRect const& rect, TBString const& selector, bool glossy)
{
    TBString key;
    if (IsActive())
        key = Keys::kBackgroundActive;
    else if (IsHovered())
        key = Keys::kBackgroundOver;
    else
        return;
    TBUIColor const color = GetStyleColor(selector, key);
    if (glossy)
    {
        (void)painter.FillGlossy(rect, color);
        return;
    }
    painter.SetColor(color);
    (void)painter.FillRect(rect);
}

void TBUIPIcon::_PaintText(TBUIPainter& painter, TBRect const& rect)
{
    bool const shiny = GetStyleValue(kIcon, Keys::kShiny) == u"true";
    if (IsEnabled())
        _FillState(painter, rect, kIcon, shiny);
    painter.SetFont(GetIconFont());
    TBUIColor const color = GetStyleColor(kIcon, Keys::kColor);
    if (GetStyleValue(kIcon, Keys::kShadow) == u"true")
    {
        (void)painter.DrawTextShadowed(m_title, rect, color, GetShadowColor(), 0);
        return;
    }
    painter.SetColor(color);
    (void)painter.DrawText(m_title, rect, 0, 0);
}

void TBUIPIcon::Paint(TBUIPainter& painter)
{
    (void)painter.SetMode(1);
    TBRect const& own = GetRect();
    float const w = own.GetWidth();
    float const h = own.GetHeight();
    TBRect const rect(0.0f, 0.0f, w, h);
    if (!m_image)
    {
        _PaintText(painter, rect);
        return;
    }
    R<TBUIImage> const picture(m_image.Get());
    TBVector2 const size = m_image->GetSize();
    bool const hovered = IsHovered();
    // The recoloured copy shows the hovered and highlighted looks when there is one.
    R<TBUIImage> shown = picture;
    if (!!m_highlightedImage && IsEnabled() && (hovered || m_highlighted))
        shown = R<TBUIImage>(m_highlightedImage.Get());
    switch (m_layout)
    {
    // The plain picture is drawn here whatever shown holds; in this layout the state appears
    // through the background fill instead.
    case LayoutLargeText:
    {
        painter.SetFont(GetIconFont());
        _FillState(painter, rect, kIconLargeText, true);
        painter.SetColor(GetStyleColor(kIconLargeText, Keys::kColor));
        (void)painter.DrawText(m_title, TBRect(size.x + kTitleGap, 0.0f, w, h), kAlignLeft, 0);
        (void)painter.DrawImage(picture, TBPoint2(0.0f, 0.0f));
        break;
    }
    case LayoutLarge:
    {
        if (!m_highlightedImage)
            (void)painter.DrawHighlight(TBUIColor(kOpaqueBlack), rect, IsActive(), hovered);
        TBRect const place = rect.Align(size, kAlignTop);
        (void)painter.DrawImage(shown, TBPoint2(place.left, place.top));
        TBRect const titleArea(0.0f, size.y, w, h);
        // Needed for a disabled icon too: the fill is skipped then, but the title still takes its
        // contrast colour from this value.
        TBUIColor const background = m_highlighted ? m_highlightColor : GetBackgroundColor();
        if (IsEnabled())
        {
            painter.SetColor(background);
            (void)painter.FillRect(titleArea);
        }
        painter.SetFont(GetIconFont());
        // Hovered, the title takes the highlight colour, except over that colour itself, where
        // it would vanish: a highlighted icon stays under the pointer after its click.
        painter.SetColor(IsEnabled() && hovered && !m_highlighted ? m_highlightColor
                                                                  : background.GetContrastColor());
        (void)painter.DrawText(m_title, titleArea, 0, 0);
        break;
    }
    default:
        // Unknown layout values also land here and paint like LayoutIcon, while GetMinSize reports
        // 0 x 0 for them.
        if (!m_highlightedImage)
            (void)painter.DrawHighlight(TBUIColor(kOpaqueBlack), rect, IsActive(), hovered);
        (void)painter.DrawImage(shown, TBPoint2(0.0f, 0.0f));
        break;
    }
}

TBString TBUIPIcon::GetDumpText()
{
    return m_title;
}
