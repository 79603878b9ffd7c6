/*
 * Shows one picture, found by location through the image cache or handed over in memory, and
 * stretches, turns, fades or mirrors it. A non-empty m_url makes the cache the source; otherwise
 * m_image is. Paint gets the base picture or a placeholder, may swap in the over picture or a
 * faded copy, and passes the result to DrawPicture, which draws by stretch mode. While the cache
 * has no picture or size yet, m_pending is set, and _OnImageLoaded later asks for a new layout and
 * redraw. Faded and reflected copies are kept until their source or setting changes.
 */
#include "TBUIPImage.h"
#include "TBError.h"
#include "TBTransform2.h"
#include "TBUIImageCache.h"
#include "TBXmlDom.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr char16_t kDefaultPlaceholder[] = u"tbcm://app/Tuvo/Resources/Images/PlaceHolderDefault.png";
constexpr char16_t kRepositoryPrefix[] = u"tbcm://";
constexpr i32 kOpaque = 255;
constexpr float kTiny = 1e-12f;
constexpr u32 kOpaqueWhite = 0xFFFFFFFFu;
constexpr int kQuarterTurns = 4;
constexpr int kNineSliceParts = 4;
constexpr int kSizeParts = 2;
// The reflection's alpha at its top row.
constexpr i32 kReflectionStrength = 60;
// Float to int only inside the int range (NaN and infinities included).
constexpr float kIntLimit = 2147483520.0f;

// The process asks for the placeholder once.
bool gPlaceholderAsked = false;

// Cuts off the fraction and clamps: 3.9 gives 3, infinity gives 2147483520 and NaN gives 0.
// Casting a float outside the int range is undefined behaviour in C++, so the tests come first;
// the negated one also catches NaN, which fails every ordered comparison.
i32 ToInt(float value)
{
    if (!(value > -kIntLimit))
        return value == value && value < 0.0f ? -i32(kIntLimit) : 0;
    if (value > kIntLimit)
        return i32(kIntLimit);
    return i32(value);
}

// The exact unit vector of a number of quarter turns.
TBVector2 QuarterTurn(int turns)
{
    static TBVector2 const directions[kQuarterTurns] = {TBVector2(1.0f, 0.0f), TBVector2(0.0f, 1.0f),
                                                        TBVector2(-1.0f, 0.0f), TBVector2(0.0f, -1.0f)};
    // The index has to be 0 to 3, which NormalTurns ensures. The table avoids the rounding that
    // sine and cosine would bring.
    return directions[turns];
}

int NormalTurns(i32 rotate)
{
    // A remainder in C++ keeps the sign of the dividend, so 4 is added before the second one: -1
    // gives -1, then 3, and ends as 3; 5 gives 1, then 5, and ends as 1.
    return int(((rotate % kQuarterTurns) + kQuarterTurns) % kQuarterTurns);
}
} // namespace

TBUIPImage::TBUIPImage(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPControl(name, parent), m_stretchMode(StretchFull), m_ownsImage(1), m_pickable(1), m_clickable(0),
      m_async(0), m_placeholder(0), m_reflexion(0), m_reflectionChanges(0), m_alphaChanges(0),
      m_placeholderUrl(kDefaultPlaceholder), m_alphaOn(0), m_alpha(kOpaque), m_width(-1), m_height(-1),
      m_align(0), m_rotate(0), m_pending(0)
{
    m_loadedHandler = TBUIImageCache::GetInstance().Connect(
        R<TBObject>(this), TBUIImageCache::GetImageLoadedEvent(), &TBUIPImage::_OnImageLoaded, R<TBObject>());
}

TBUIPImage::~TBUIPImage()
{
    TBUIImageCache::GetInstance().Disconnect(m_loadedHandler);
    _DropInMemoryImage();
}

bool TBUIPImage::HasPixels(R<TBUIImage> const& image)
{
    if (!image)
        return false;
    TBVector2 const size = image->GetSize();
    return size.x > 0.0f && size.y > 0.0f;
}

R<TBUIImage> TBUIPImage::GetCachedImage(TBString const& url)
{
    R<TBUIImage> image;
    if (url.IsEmpty())
        return image;
    TBError::ReentryProtection quiet;
    // A nonzero result is a failure and becomes an empty reference. Unlike GetURLImage, this
    // ignores m_async and leaves m_pending alone.
    if (TBUIImageCache::GetInstance().GetImage(url, image, false, false))
        image = R<TBUIImage>();
    return image;
}

TBVector2 TBUIPImage::GetCachedImageSize(TBString const& url)
{
    if (url.IsEmpty())
        return TBVector2();
    TBError::ReentryProtection quiet;
    return TBUIImageCache::GetInstance().GetImageSize(url, false);
}

void TBUIPImage::_DropInMemoryImage()
{
    // A picture that is not owned loses just this reference. Callers have to run this while
    // m_ownsImage still describes the old picture, and set the flag afterwards.
    if (m_ownsImage)
        m_image.Delete();
    m_image = R<TBUIImage>();
}

R<TBUIImage> TBUIPImage::GetImage()
{
    if (m_url.IsEmpty())
        return m_image;
    return GetURLImage(m_url);
}

R<TBUIImage> TBUIPImage::GetURLImage(TBString const& url)
{
    R<TBUIImage> image;
    u32 failed;
    {
        // A picture that does not load leaves the widget empty; its record is the cache's.
        TBError::ReentryProtection quiet;
        failed = TBUIImageCache::GetInstance().GetImage(url, image, m_async != 0, false);
    }
    if (failed)
        return R<TBUIImage>();
    // Success without an image means that the cache is still loading it. A failure has returned
    // above without setting m_pending, so it is not waited for.
    if (!image)
        m_pending = 1;
    return image;
}

TBVector2 TBUIPImage::GetImageSize()
{
    if (m_url.IsEmpty())
        return !m_image ? TBVector2() : m_image->GetSize();
    TBVector2 size;
    {
        TBError::ReentryProtection quiet;
        size = TBUIImageCache::GetInstance().GetImageSize(m_url, m_async != 0);
    }
    if (size.x == 0.0f && size.y == 0.0f)
        m_pending = 1;
    return size;
}

void TBUIPImage::_OnImageLoaded(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    if (!m_pending)
        return;
    // The event may be about some other picture. GetImage then comes back empty and m_pending
    // stays set for the next event. Once the picture is there, a new layout is needed as well,
    // because its size may have been unknown until now.
    if (!GetImage())
        return;
    m_pending = 0;
    InvalidateLayout();
    RequestRedraw();
}

u32 TBUIPImage::SetImageURL(TBString const& text)
{
    // A ";" in the first place belongs to the location.
    int const semicolon = text.Find(u';', 1);
    // For "a.png;64,32" the location is "a.png" and the rest gives a size of 64 x 32. The size
    // part is read when the location changes; the same location returns early.
    TBString const location = semicolon > 0 ? text.Mid(0, semicolon) : text;
    if (location == m_url)
        return 0;
    m_url = location;
    m_reflectionImage.Delete();
    m_alphaImage.Delete();
    _DropInMemoryImage();
    m_ownsImage = 1;
    u32 result = 0;
    if (semicolon > 0)
    {
        TBTList<TBString> parts;
        text.Mid(semicolon + 1, -1).Split(parts, u',');
        if (parts.GetCount() == kSizeParts)
        {
            m_async = 1;
            SetSize(parts[0].ToInt(), parts[1].ToInt());
        }
        else
        {
            TBError::Set(__FILE__, __LINE__, "SetImageURL.InvalidURL") << text;
            result = 1;
        }
    }
    // The location has changed whether or not its size part was good.
    InvalidateLayout();
    RequestRedraw();
    return result;
}

u32 TBUIPImage::SetImage(TBString const& name)
{
    if (!name.StartsWith(kRepositoryPrefix))
        return SetImageURL(u"#" + name);
    return SetImageURL(name);
}

void TBUIPImage::SetInMemoryImage(R<TBUIImage> const& image, bool owned)
{
    if (!m_url.IsEmpty())
    {
        m_url = TBString();
        m_pending = 0;
    }
    // Setting the same picture again must not drop it: an owned one would be deleted just before
    // being stored again. The new ownership is recorded after the old flag has been used.
    if (image != m_image)
        _DropInMemoryImage();
    m_image = image;
    m_ownsImage = owned ? 1 : 0;
    m_reflectionImage.Delete();
    m_alphaImage.Delete();
    InvalidateLayout();
    RequestRedraw();
}

void TBUIPImage::SetImageOverURL(TBString const& url)
{
    if (url == m_overUrl)
        return;
    m_overUrl = url;
    InvalidateLayout();
    RequestRedraw();
}

// A word sets the mode; otherwise four comma-separated margins, in the order left, top, right,
// bottom, select StretchSegments. Anything else, including an empty text, records an error and
// returns 1 with mode and slices unchanged. With allowNone false, "None" counts as malformed.
u32 TBUIPImage::ParseStretch(TBString const& text, bool allowNone, i32& mode, i32 (&slices)[4])
{
    if (text == u"Full")
        mode = StretchFull;
    else if (text == u"AspectRatio" || text == u"Fit")
        mode = StretchAspectRatio;
    else if (text == u"Fill")
        mode = StretchFill;
    else if (allowNone && text == u"None")
        mode = StretchNone;
    else
    {
        TBTList<TBString> parts;
        if (!text.IsEmpty())
            text.Split(parts, u',');
        if (parts.GetCount() != kNineSliceParts)
        {
            TBError::Set(__FILE__, __LINE__, "SetStretch.MalformedExpression") << text;
            return 1;
        }
        mode = StretchSegments;
        for (int i = 0; i < kNineSliceParts; i++)
            slices[i] = parts[i].ToInt();
    }
    return 0;
}

void TBUIPImage::MakeNineSlice(TBVector2 const& size, i32 const (&slices)[4],
                               TBTList<TBUIPainter::Stretch>& columns, TBTList<TBUIPainter::Stretch>& rows)
{
    i32 const left = slices[0], top = slices[1], right = slices[2], bottom = slices[3];
    columns.RemoveAll();
    rows.RemoveAll();
    if (left != 0)
        columns.Add(TBUIPainter::Stretch{float(left), 0.0f});
    // The middle takes what the margins leave and carries the weight, so it alone stretches. For a
    // 100 x 60 picture and margins 10,5,20,5 the columns are 10, 70 and 20 and the rows 5, 50 and
    // 5. A zero margin adds no entry, so each list holds one to three.
    columns.Add(TBUIPainter::Stretch{std::max(0.0f, size.x - float(left) - float(right)), 1.0f});
    if (right != 0)
        columns.Add(TBUIPainter::Stretch{float(right), 0.0f});
    if (top != 0)
        rows.Add(TBUIPainter::Stretch{float(top), 0.0f});
    rows.Add(TBUIPainter::Stretch{std::max(0.0f, size.y - float(top) - float(bottom)), 1.0f});
    if (bottom != 0)
        rows.Add(TBUIPainter::Stretch{float(bottom), 0.0f});
}

u32 TBUIPImage::ReadSegmentLists(TBXmlDom const& element, TBTList<TBUIPainter::Stretch>& columns,
                                 TBTList<TBUIPainter::Stretch>& rows, bool& present)
{
    char16_t const* const names[] = {u"Stretch-Cols", u"Stretch-Rows"};
    TBTList<TBUIPainter::Stretch>* const lists[] = {&columns, &rows};
    for (int i = 0; i < 2; i++)
    {
        int found = 0;
        TBString const& text = element.attributes.Get(names[i], found);
        if (!found)
            continue;
        present = true;
        lists[i]->RemoveAll();
        if (TBUIPainter::Stretch::FromString(text, *lists[i]))
            return 1;
    }
    return 0;
}

u32 TBUIPImage::SetStretch(TBString const& text)
{
    i32 mode = m_stretchMode;
    i32 slices[kNineSliceParts] = {};
    if (ParseStretch(text, true, mode, slices))
        return 1;
    if (mode == StretchSegments)
        SetNineSlice(slices[0], slices[1], slices[2], slices[3]);
    else
        SetStretchMode(mode);
    return 0;
}

void TBUIPImage::SetStretchMode(i32 mode)
{
    if (mode != StretchFull && mode != StretchAspectRatio && mode != StretchFill && mode != StretchNone)
        mode = StretchSegments;
    if (mode == m_stretchMode)
        return;
    m_stretchMode = mode;
    RequestRedraw();
}

void TBUIPImage::SetNineSlice(i32 left, i32 top, i32 right, i32 bottom)
{
    SetStretchMode(StretchSegments);
    // SetStretchMode returns without a redraw when the mode is already StretchSegments, yet the
    // margins may be new.
    RequestRedraw();
    i32 const slices[kNineSliceParts] = {left, top, right, bottom};
    // A picture not known yet (or smaller than its margins) stretches nothing in the middle.
    MakeNineSlice(GetImageSize(), slices, m_columns, m_rows);
}

void TBUIPImage::SetSize(i32 width, i32 height)
{
    if (width == m_width && height == m_height)
        return;
    // A negative value means not given, and _GivenOrPictureSize then uses the picture's size for
    // that side.
    m_width = width;
    m_height = height;
    InvalidateLayout();
}

void TBUIPImage::SetReflexion(i32 rows)
{
    if (rows < 0)
        rows = 0;
    if (rows == m_reflexion)
        return;
    m_reflexion = rows;
    // _ReflectionCopy compares the source picture and its change count but not the row count, so a
    // new row count has to discard the copy here.
    m_reflectionImage.Delete();
}

void TBUIPImage::SetAlpha(i32 alpha)
{
    alpha = std::min(std::max(alpha, 0), kOpaque);
    if (alpha != kOpaque)
    {
        // The value is within 0 to 254 here; 255 switches fading off and Paint uses the picture as
        // it is. The copy is discarded because _AlphaCopy does not check which alpha it was made
        // with.
        m_alphaOn = 1;
        m_alpha = alpha;
        m_alphaImage.Delete();
    }
    else
        m_alphaOn = 0;
    RequestRedraw();
}

void TBUIPImage::SetPlaceholder(bool placeholder)
{
    m_placeholder = placeholder ? 1 : 0;
    if (!m_placeholder || gPlaceholderAsked)
        return;
    gPlaceholderAsked = true;
    // Only to have it in the cache before it is needed; a repository location fails without
    // the repository client, and the widget then draws nothing in its place.
    (void)GetCachedImage(m_placeholderUrl);
}

void TBUIPImage::SetPlaceholderURL(TBString const& url)
{
    if (url != m_placeholderUrl)
        m_placeholderUrl = url;
}

void TBUIPImage::SetRotate(i32 quarterTurns)
{
    if (quarterTurns == m_rotate)
        return;
    // Kept as given, even when negative or above 3; NormalTurns reduces it where it is used.
    m_rotate = quarterTurns;
    InvalidateLayout();
    RequestRedraw();
}

void TBUIPImage::SetAlign(i32 align)
{
    if (align == m_align)
        return;
    m_align = align;
    RequestRedraw();
}

u32 TBUIPImage::Init(TBXmlDom const& element)
{
    if (TBUIPControl::Init(element))
        return 1;
    TBTDictionary<TBString, TBString> const& attributes = element.attributes;
    int found = 0;
    // Read before the locations, since a size part in a location switches m_async on and a later
    // read would overwrite that.
    TBString const& async = attributes.Get(u"Async", found);
    if (found)
        m_async = async == u"true" ? 1 : 0;
    // The location's own failures leave it taken (the size part alone is wrong); Init goes on.
    TBString const& image = attributes.Get(u"Image", found);
    if (found)
        (void)SetImage(image);
    TBString const& url = attributes.Get(u"ImageURL", found);
    if (found)
        (void)SetImageURL(url);
    TBString const& overUrl = attributes.Get(u"ImageOverURL", found);
    if (found)
        SetImageOverURL(overUrl);
    TBString const& reflexion = attributes.Get(u"Reflexion", found);
    if (found)
        SetReflexion(reflexion.ToInt());
    // Comes after the locations, because margins are worked out with the picture's size.
    // Stretch-Cols and Stretch-Rows below can then replace the lists.
    TBString const& stretch = attributes.Get(u"Stretch", found);
    if (found)
        (void)SetStretch(stretch); // a malformed text keeps the mode; its record stays
    TBString const& rotate = attributes.Get(u"Rotate", found);
    if (found)
        SetRotate(rotate.ToInt());
    bool segments = false;
    u32 const badSegments = ReadSegmentLists(element, m_columns, m_rows, segments);
    // ReadSegmentLists sets its flag before parsing, so the mode changes even when a list is
    // malformed. The error is returned after that, and the attributes below stay unread.
    if (segments)
        SetStretchMode(StretchSegments);
    if (badSegments)
        return 1;
    TBString const& pickable = attributes.Get(u"Pickable", found);
    if (found)
        SetPickable(pickable == u"true");
    TBString const& clickable = attributes.Get(u"Clickable", found);
    if (found)
        SetClickable(clickable == u"true");
    TBString const& alpha = attributes.Get(u"Alpha", found);
    if (found)
        SetAlpha(alpha.ToInt());
    // Width and Height each keep the other side, and by coming after the locations they override a
    // size given there.
    TBString const& width = attributes.Get(u"Width", found);
    if (found)
        SetSize(width.ToInt(), m_height);
    TBString const& height = attributes.Get(u"Height", found);
    if (found)
        SetSize(m_width, height.ToInt());
    TBString const& placeholder = attributes.Get(u"Placeholder", found);
    if (found)
        SetPlaceholder(placeholder == u"true");
    SetAlign(AlignmentFromText(attributes.Get(u"Align", found)));
    return 0;
}

TBVector2 TBUIPImage::_GivenOrPictureSize()
{
    // With both sides given the cache is not asked. Zero counts as given. A single given side does
    // not scale the other: Width 64 with a 100 x 50 picture gives 64 x 50.
    if (m_width >= 0 && m_height >= 0)
        return TBVector2(float(m_width), float(m_height));
    TBVector2 size = GetImageSize();
    if (m_width >= 0)
        size.x = float(m_width);
    if (m_height >= 0)
        size.y = float(m_height);
    return size;
}

TBVector2 TBUIPImage::GetMinSize()
{
    // The minimum is the sum of the fixed entries, as a weighted one can shrink: columns 10, 70
    // and 20 with the weight on the 70 give a width of 30.
    if (m_stretchMode == StretchSegments)
    {
        TBVector2 size;
        for (int i = 0; i < m_columns.GetCount(); i++)
            if (m_columns[i].weight == 0.0f)
                size.x += m_columns[i].fixed;
        for (int i = 0; i < m_rows.GetCount(); i++)
            if (m_rows[i].weight == 0.0f)
                size.y += m_rows[i].fixed;
        return size;
    }
    TBVector2 size = _GivenOrPictureSize();
    if (m_stretchMode == StretchAspectRatio && NormalTurns(m_rotate) % 2 == 1)
        std::swap(size.x, size.y);
    return size;
}

TBVector2 TBUIPImage::GetMinSize(float width)
{
    if (m_stretchMode != StretchAspectRatio && m_stretchMode != StretchFill)
        return TBUIPImage::GetMinSize();
    TBVector2 const size = _GivenOrPictureSize();
    if (size.x <= kTiny || size.y <= kTiny)
        return TBVector2();
    if (m_stretchMode == StretchAspectRatio && NormalTurns(m_rotate) % 2 == 1)
    {
        // After an odd turn size.y is the width on screen. A 200 x 100 picture in a width of 50
        // gives a height of 200 * 50 / 100 = 100.
        if (size.y > width)
            return TBVector2(width, size.x * width / size.y);
        return TBUIPImage::GetMinSize();
    }
    // Scales down but not up: 200 x 100 in a width of 50 gives 50 x 25, and in a width of 300 it
    // stays 200 x 100.
    if (size.x > width)
        return TBVector2(width, size.y * width / size.x);
    return TBUIPImage::GetMinSize();
}

TBUIImage* TBUIPImage::MakeAlphaCopy(TBUIImage& picture, i32 alpha)
{
    TBObjectDeleteHandler<TBUIImage> copy(new TBUIImage);
    if (copy->SetData(picture.GetData()))
        return nullptr;
    TBUIImageData& data = copy->GetData();
    TBUIColor* pixels = data.GetPixels();
    size_t const count = size_t(data.GetWidth()) * size_t(data.GetHeight());
    for (size_t i = 0; i < count; i++)
    {
        u32 const value = pixels[i].GetValue();
        // Shifting by 8 divides by 256, not 255, so results come out slightly low: alpha 255 at
        // strength 128 gives 32640 >> 8 = 127. The colour bits stay as they are.
        u32 const scaled = ((value >> 24) * u32(alpha)) >> 8;
        pixels[i] = TBUIColor((scaled << 24) | (value & 0x00FFFFFFu));
    }
    return copy.Detach();
}

R<TBUIImage> TBUIPImage::_AlphaCopy(R<TBUIImage> const& base)
{
    // The copy is reused while the source is the same object with the same change count; the count
    // catches pixels edited in place. base must not be empty, which Paint ensures with HasPixels.
    if (!m_alphaImage || m_alphaSource != base || m_alphaChanges != base->GetChangeCount())
    {
        TBObjectDeleteHandler<TBUIImage> copy(MakeAlphaCopy(*base, m_alpha));
        if (!copy)
            return R<TBUIImage>();
        m_alphaImage = std::move(copy);
        m_alphaSource = base;
        m_alphaChanges = base->GetChangeCount();
    }
    return R<TBUIImage>(m_alphaImage.Get());
}

R<TBUIImage> TBUIPImage::_ReflectionCopy(R<TBUIImage> const& base)
{
    if (!m_reflectionImage || m_reflectionSource != base || m_reflectionChanges != base->GetChangeCount())
    {
        TBUIImageData const& source = base->GetData();
        int const width = source.GetWidth();
        int const height = source.GetHeight();
        int const rows = std::min(m_reflexion, height);
        TBObjectDeleteHandler<TBUIImage> copy(new TBUIImage);
        if (rows <= 0 || copy->Create(TBVector2(float(width), float(rows))))
            return R<TBUIImage>();
        TBUIColor const* from = source.GetPixels();
        TBUIColor* to = copy->GetData().GetPixels();
        // For 4 rows the strengths are 45, 30, 15 and 0: the last row is fully transparent, and
        // the top one comes nearer to kReflectionStrength as the number of rows grows.
        for (int j = 0; j < rows; j++)
        {
            // Most opaque at the top, fading out at the bottom.
            u32 const strength = u32(kReflectionStrength * (rows - 1 - j) / rows);
            // Counts rows up from the bottom of the picture, which gives the mirror image: row 0
            // of the copy is the last row of the source.
            TBUIColor const* in = from + size_t(height - 1 - j) * size_t(width);
            TBUIColor* out = to + size_t(j) * size_t(width);
            for (int i = 0; i < width; i++)
            {
                TBUIColor const p = in[i];
                // A plain average drops the colour. The pixel's own alpha still scales the
                // strength, so transparent parts stay transparent: 255 at strength 45 gives 11475
                // >> 8 = 44.
                u32 const grey = (p.GetRed() + p.GetGreen() + p.GetBlue()) / 3;
                u32 const alpha = (p.GetAlpha() * strength) >> 8;
                out[i] = TBUIColor((alpha << 24) | (grey << 16) | (grey << 8) | grey);
            }
        }
        m_reflectionImage = std::move(copy);
        m_reflectionSource = base;
        m_reflectionChanges = base->GetChangeCount();
    }
    return R<TBUIImage>(m_reflectionImage.Get());
}

void TBUIPImage::_PaintAspectRatio(TBUIPainter& painter, R<TBUIImage> const& picture,
                                   R<TBUIImage> const& base, bool turned)
{
    TBRect const& rect = GetRect();
    float const w = rect.GetWidth();
    float const h = rect.GetHeight();
    TBVector2 const size = picture->GetSize();
    TBRect const source(0.0f, 0.0f, size.x, size.y);
    int const turns = turned ? NormalTurns(m_rotate) : 0;
    // The fit is done before the turn, in an area with its sides swapped for an odd turn. A 100 x
    // 50 widget turned once fits the picture into 50 x 100, which the turn then lays over the
    // widget.
    TBRect const area = turns % 2 == 1 ? TBRect(0.0f, 0.0f, h, w) : TBRect(0.0f, 0.0f, w, h);
    TBRect const dest = area.Align(area.FitSize(size), TBAlignCenter);
    if (turns == 0)
    {
        painter.DrawImage(picture, source, dest, 1, TBUIColor(kOpaqueWhite));
        if (m_reflexion > 0 && !!base)
        {
            // Made from base, so the over picture and the alpha setting do not affect it.
            R<TBUIImage> const reflection = _ReflectionCopy(base);
            if (!!reflection)
            {
                TBVector2 const reflectionSize = reflection->GetSize();
                // One unit below the picture and at the same vertical scale: if a picture 100 high
                // is drawn 50 high, 20 reflected rows take up 10.
                float const top = dest.bottom + 1.0f;
                painter.DrawImage(
                    reflection, TBRect(0.0f, 0.0f, reflectionSize.x, reflectionSize.y),
                    TBRect(dest.left, top, dest.right, top + dest.GetHeight() * reflectionSize.y / size.y), 1,
                    TBUIColor(kOpaqueWhite));
            }
        }
        return;
    }
    // Turned about the centres: the area's centre goes to the origin, turns, and lands on the
    // widget's centre.
    TBTransform2 transform;
    // Each *= adds a step after those already there, so the three must stay in this order. In a
    // 100 x 50 widget turned once, the area's centre goes from (25, 50) to the origin and then to
    // (50, 25).
    TBTransform2::MakeTranslation(TBVector2(-area.GetWidth() * 0.5f, -area.GetHeight() * 0.5f), transform);
    TBTransform2 turn;
    TBTransform2::MakeRotation(QuarterTurn(turns), turn);
    transform *= turn;
    TBTransform2 centre;
    TBTransform2::MakeTranslation(TBVector2(w * 0.5f, h * 0.5f), centre);
    transform *= centre;
    painter.PushTransform(transform);
    painter.DrawImage(picture, source, dest, 1, TBUIColor(kOpaqueWhite));
    painter.Pop();
}

void TBUIPImage::_PaintNone(TBUIPainter& painter, R<TBUIImage> const& picture)
{
    TBRect const& rect = GetRect();
    float const w = rect.GetWidth();
    float const h = rect.GetHeight();
    TBRect const whole(0.0f, 0.0f, w, h);
    TBVector2 const size = picture->GetSize();
    TBRect dest;
    if (m_align != 0)
        dest = whole.Align(size, m_align);
    else
    {
        // The picture keeps its own size; an odd difference puts the extra pixel on the left
        // (top) margin, whichever way round the sizes are.
        float const left = std::ceil(float(ToInt(w - size.x)) * 0.5f);
        // A height of 101 and a picture 100 high give ceil(0.5) = 1 above and 0 below. A picture 3
        // higher than the widget gives ceil(-1.5) = -1, so it overhangs by 1 above and 2 below,
        // and the clip cuts that off.
        float const top = std::ceil(float(ToInt(h - size.y)) * 0.5f);
        dest = TBRect(left, top, left + size.x, top + size.y);
    }
    painter.PushClip(whole);
    painter.DrawImage(picture, TBRect(0.0f, 0.0f, size.x, size.y), dest, 1, TBUIColor(kOpaqueWhite));
    painter.Pop();
}

void TBUIPImage::Paint(TBUIPainter& painter)
{
    TBRect const& rect = GetRect();
    TBRect const whole(0.0f, 0.0f, rect.GetWidth(), rect.GetHeight());
    if (!painter.IsRectVisible(whole))
        return;
    R<TBUIImage> base = GetImage();
    if (!base)
    {
        if (!m_placeholder)
            return;
        base = GetCachedImage(m_placeholderUrl);
    }
    R<TBUIImage> picture;
    if ((m_clickable || m_pickable) && IsHovered() && !m_overUrl.IsEmpty())
        picture = GetCachedImage(m_overUrl);
    else if (m_alphaOn && HasPixels(base))
        picture = _AlphaCopy(base);
    else
        picture = base;
    DrawPicture(painter, picture, base, true);
}

void TBUIPImage::DrawPicture(TBUIPainter& painter, R<TBUIImage> const& picture, R<TBUIImage> const& base,
                             bool turned)
{
    if (!HasPixels(picture))
        return;
    TBRect const& rect = GetRect();
    TBRect const whole(0.0f, 0.0f, rect.GetWidth(), rect.GetHeight());
    TBVector2 const size = picture->GetSize();
    TBRect const source(0.0f, 0.0f, size.x, size.y);
    switch (m_stretchMode)
    {
    case StretchFull:
        painter.DrawImage(picture, source, whole, 0, TBUIColor(kOpaqueWhite));
        break;
    case StretchSegments:
        if (m_columns.GetCount() > 0 && m_rows.GetCount() > 0)
            painter.DrawImageStretched(picture, whole, &m_columns[0], m_columns.GetCount(), &m_rows[0],
                                       m_rows.GetCount());
        break;
    case StretchFill:
    {
        TBRect const dest = whole.Align(whole.FillSize(size), TBAlignCenter);
        painter.PushClip(whole);
        painter.DrawImage(picture, source, dest, 1, TBUIColor(kOpaqueWhite));
        painter.Pop();
        break;
    }
    case StretchNone:
        _PaintNone(painter, picture);
        break;
    default:
        _PaintAspectRatio(painter, picture, base, turned);
        break;
    }
}

bool TBUIPImage::HitTest(TBPoint2 const& point)
{
    if (!m_pickable)
        return false;
    return TBUIPControl::HitTest(point);
}

void TBUIPImage::OnEnter()
{
    // The cursor depends on m_clickable, while the base class hears of entering and leaving either
    // way.
    if (m_clickable)
        SetCursor(CursorPointingHand);
    TBUIPControl::OnEnter();
}

void TBUIPImage::OnLeave()
{
    if (m_clickable)
        SetCursor(CursorArrow);
    TBUIPControl::OnLeave();
}

void TBUIPImage::OnClick(TBPoint2 const& point)
{
    // A click stops here when the widget is not clickable; the pressed, released and drag events
    // below are fired regardless.
    if (m_clickable)
        TBUIPControl::OnClick(point);
}

void TBUIPImage::OnPressed(TBPoint2 const&)
{
    Fire(EventPressed(), R<TBObject>());
}

void TBUIPImage::OnReleased(TBPoint2 const&)
{
    Fire(EventReleased(), R<TBObject>());
}

void TBUIPImage::OnDrag(TBPoint2 const&, TBVector2 const&)
{
    Fire(EventDrag(), R<TBObject>());
}

TBString TBUIPImage::GetDumpText()
{
    // Empty for a picture set in memory, which has no location.
    return m_url;
}
