/*
 * Shows a document's thumbnail, fetched through the shared TBUIThumbnailLoader. The widget keeps
 * no image of its own: GetMinSize and Paint ask again through _Ask, and in Paint the returned
 * state decides between the thumbnail, the loading image and the error image. When the loaded
 * event arrives the widget redraws, and without a fixed size it also posts a relayout to itself so
 * that GetMinSize can report the image's size.
 */
#include "TBUIPThumbnail.h"
#include "TBError.h"
#include "TBEventRegister.h"
#include "TBFilePath.h"
#include "TBUIImageCache.h"
#include "TBUIPainter.h"
#include "TBUIThumbnailLoader.h"
#include "TBWUISound.h"
#include "TBXmlDom.h"

namespace
{
// Posted by the loaded event, whose thread may not relayout.
constexpr char16_t kEventRelayout[] = u"TBUIPThumbnail::Relayout";
const TBEventRegister kRegisterRelayout(u"TBUIPThumbnail", u"Relayout", TBEvent(kEventRelayout));

constexpr char16_t kLoadingImage[] = u"#Icons/TBUIPThumbnailLoading.png";
constexpr char16_t kClickSound[] = u"Sounds/CLICK.wav";
constexpr u32 kOpaqueWhite = 0xFFFFFFFFu;
// The loader keys by URL: the first size asked wins, so a widget not yet laid out asks for the
// full thumbnail size rather than its empty rectangle.
constexpr float kDefaultWidth = 192.0f;
constexpr float kDefaultHeight = 108.0f;
} // namespace

TBUIPThumbnail::TBUIPThumbnail(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPControl(name, parent), m_width(0.0f), m_height(0.0f), m_pickable(true), m_clickable(false),
      m_loadingImage(kLoadingImage)
{
    Connect(R<TBObject>(this), TBUIThumbnailLoader::GetThumbnailLoadedEvent(),
            &TBUIPThumbnail::_OnThumbnailLoaded, R<TBObject>());
    Connect(R<TBObject>(this), TBEvent(kEventRelayout), &TBUIPThumbnail::_OnRelayout, R<TBObject>());
}

TBUIPThumbnail::~TBUIPThumbnail() = default;

void TBUIPThumbnail::_OnThumbnailLoaded(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    RequestRedraw();
    // Without a fixed size GetMinSize depends on the image, so its arrival can change the layout.
    // With a width or height set the minimum stays the same and the redraw is enough.
    if (m_width == 0.0f && m_height == 0.0f)
        PostMain(TBEvent(kEventRelayout), R<TBObject>(), true);
}

void TBUIPThumbnail::_OnRelayout(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    InvalidateLayout();
}

// An explicit type is returned as written. Otherwise the type comes from the document's extension:
// "a/b.png?v=1.2" is first cut at index 7 to "a/b.png", so that the dot in the query is not taken
// for the extension's. Upper case makes png and PNG the same type.
TBString TBUIPThumbnail::GetThumbnailType() const
{
    if (!m_type.IsEmpty())
        return m_type;
    TBString path = m_document;
    int const query = path.ReverseFind(u'?');
    if (query >= 0)
        path = path.Mid(0, query);
    TBString type = TBFilePath(path).GetExtension();
    type.MakeUpper();
    return type;
}

// On return kStateLoaded guarantees a non-null image, which GetMinSize relies on when it uses the
// image untested.
void TBUIPThumbnail::_Ask(TBVector2 const& size, R<TBUIImage>& image, int& state)
{
    TBVector2 asked = size;
    // Unless both sides are positive, both are replaced: 300 by 0 asks for 192 by 108. The negated
    // test also catches a NaN.
    if (!(asked.x > 0.0f && asked.y > 0.0f))
        asked = TBVector2(kDefaultWidth, kDefaultHeight);
    state = TBUIThumbnailLoader::kStateUnavailable;
    // The loader always answers 0: the state says what happened.
    (void)TBUIThumbnailLoader::GetInstance()->GetThumbnail(R<TBObject>(this), m_document, GetThumbnailType(),
                                                           asked, image, state);
    // A loaded entry the loader has since dropped reads null: not loaded.
    if (state == TBUIThumbnailLoader::kStateLoaded && !image)
        state = TBUIThumbnailLoader::kStatePending;
}

TBVector2 TBUIPThumbnail::GetMinSize()
{
    // One side set is enough to bypass the image: a width of 100 alone gives 100 by 0.
    if (m_width != 0.0f || m_height != 0.0f)
        return TBVector2(m_width, m_height);
    TBRect const& rect = GetRect();
    R<TBUIImage> image;
    int state = 0;
    _Ask(TBVector2(rect.GetWidth(), rect.GetHeight()), image, state);
    if (state == TBUIThumbnailLoader::kStateLoaded)
        return image->GetSize();
    return TBVector2(0.0f, 0.0f);
}

u32 TBUIPThumbnail::Init(TBXmlDom const& element)
{
    if (TBUIPControl::Init(element))
        return 1;
    int found = 0;
    TBString const& document = element.attributes.Get(u"Document", found);
    if (found)
        SetDocument(document);
    TBString const& type = element.attributes.Get(u"Type", found);
    if (found)
        SetType(type);
    TBString const& width = element.attributes.Get(u"Width", found);
    if (found)
        SetWidth(width.ToFloat());
    TBString const& height = element.attributes.Get(u"Height", found);
    if (found)
        SetHeight(height.ToFloat());
    TBString const& pickable = element.attributes.Get(u"Pickable", found);
    // Only the exact word true switches a flag on, so Pickable="1" turns picking off. A missing
    // attribute keeps the constructor's value: pickable, not clickable.
    if (found)
        m_pickable = pickable == u"true";
    TBString const& clickable = element.attributes.Get(u"Clickable", found);
    if (found)
        m_clickable = clickable == u"true";
    TBString const& error = element.attributes.Get(u"ErrorImage", found);
    if (found)
        SetErrorImage(error);
    TBString const& loading = element.attributes.Get(u"LoadingImage", found);
    if (found)
        SetLoadingImage(loading);
    return 0;
}

namespace
{
// Redraws only on a real change and leaves the layout as it is. A new document or type reaches the
// loader the next time _Ask runs.
void SetText(TBUIPThumbnail& widget, TBString& field, TBString const& value)
{
    if (field == value)
        return;
    field = value;
    widget.RequestRedraw();
}
} // namespace

void TBUIPThumbnail::SetDocument(TBString const& url)
{
    SetText(*this, m_document, url);
}

void TBUIPThumbnail::SetType(TBString const& type)
{
    SetText(*this, m_type, type);
}

void TBUIPThumbnail::SetErrorImage(TBString const& url)
{
    SetText(*this, m_errorImage, url);
}

void TBUIPThumbnail::SetLoadingImage(TBString const& url)
{
    SetText(*this, m_loadingImage, url);
}

// Setting both sides back to zero makes GetMinSize follow the image again.
void TBUIPThumbnail::SetWidth(float width)
{
    if (width == m_width)
        return;
    m_width = width;
    InvalidateLayout();
    RequestRedraw();
}

void TBUIPThumbnail::SetHeight(float height)
{
    if (height == m_height)
        return;
    m_height = height;
    InvalidateLayout();
    RequestRedraw();
}

void TBUIPThumbnail::OnEnter()
{
    if (m_clickable)
        SetCursor(CursorPointingHand);
    TBUIPControl::OnEnter();
}

void TBUIPThumbnail::OnLeave()
{
    if (m_clickable)
        SetCursor(CursorArrow);
    TBUIPControl::OnLeave();
}

// The sound comes before the test of m_clickable, so it also plays for a widget that does not pass
// the click on.
void TBUIPThumbnail::OnClick(TBPoint2 const& point)
{
    // A missing sound is no reason to lose the click.
    (void)TBWUISound::Play(kClickSound);
    if (m_clickable)
        TBUIPWidget::OnClick(point);
}

bool TBUIPThumbnail::HitTest(TBPoint2 const& point)
{
    return m_pickable && TBUIPControl::HitTest(point);
}

void TBUIPThumbnail::Paint(TBUIPainter& painter)
{
    TBRect const& rect = GetRect();
    TBRect const whole(0.0f, 0.0f, rect.GetWidth(), rect.GetHeight());
    // Leaving before _Ask means that painting requests no thumbnail for a widget out of view.
    if (!painter.IsRectVisible(whole))
        return;
    R<TBUIImage> image;
    int state = 0;
    _Ask(TBVector2(whole.right, whole.bottom), image, state);
    TBString stand;
    if (state == TBUIThumbnailLoader::kStateUnavailable)
        stand = m_errorImage;
    else if (state == TBUIThumbnailLoader::kStatePending)
        stand = m_loadingImage;
    if (state != TBUIThumbnailLoader::kStateLoaded)
    {
        image = R<TBUIImage>();
        // A stand-in that does not load leaves the widget empty; nothing is reported.
        TBError::ReentryProtection quiet;
        if (!stand.IsEmpty() && TBUIImageCache::GetInstance().GetImage(stand, image, false, false))
            image = R<TBUIImage>();
    }
    if (!image)
        return;
    TBVector2 const size = image->GetSize();
    (void)painter.DrawImage(image, TBRect(0.0f, 0.0f, size.x, size.y),
                            whole.Align(whole.FitSize(size), TBAlignCenter), 1, TBUIColor(kOpaqueWhite));
}
