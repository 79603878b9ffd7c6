/*
 * Paints a navigation entry: a shadowed title over a background picture that appears when the
 * button is hovered, pressed or selected. The two pictures are shared by all such buttons and
 * loaded by LoadShared, on the first construction or the first call of an image getter. Pointer
 * entry and exit are posted as events of this class before the base control's press handling gets
 * them.
 */
#include "TBUIPButtonNavigator.h"
#include "TBEventRegister.h"
#include "TBUIImage.h"
#include "TBUIPainter.h"
#include "TBUIStyle.h"

#include <algorithm>

namespace
{
constexpr char16_t kEventEnter[] = u"TBUIPButtonNavigator::Enter";
constexpr char16_t kEventLeave[] = u"TBUIPButtonNavigator::Leave";
// Static objects, so the events are registered without a button having to be created.
const TBEventRegister kRegisterEnter(u"TBUIPButtonNavigator", u"Enter", TBEvent(kEventEnter));
const TBEventRegister kRegisterLeave(u"TBUIPButtonNavigator", u"Leave", TBEvent(kEventLeave));

constexpr char16_t kHoverResource[] = u"Icons/NavigatorButtonH.png";
constexpr char16_t kPressedResource[] = u"Icons/NavigatorButtonP.png";
constexpr float kMeasureBox = 1000.0f;
constexpr float kExtraWidth = 24.0f;
constexpr float kExtraHeight = 8.0f;
constexpr float kTitleLeft = 6.0f;
constexpr float kPaintFontSize = 11.0f;
// The style's bold title font measures.
constexpr int kMeasureFont = 2;
constexpr int kAlignLeft = 1;
constexpr u32 kNoTint = 0xFFFFFFFFu;

// Made by the first navigator button and kept for the program's life.
TBUIImage* sHoverImage = nullptr;
TBUIImage* sPressedImage = nullptr;

// Once for the program: a picture that does not load stays empty and draws nothing.
void LoadShared()
{
    // One pointer stands for both pictures, as they are made in the same call. It is set even when
    // loading fails, so a missing file is not tried again.
    if (sHoverImage)
        return;
    sHoverImage = new TBUIImage;
    (void)sHoverImage->LoadResource(kHoverResource);
    sPressedImage = new TBUIImage;
    (void)sPressedImage->LoadResource(kPressedResource);
}

// Takes the full picture as source and the full button as target, so the picture is scaled and not
// cropped.
void DrawWhole(TBUIPainter& painter, TBUIImage* image, float width, float height)
{
    TBVector2 const size = image->GetSize();
    (void)painter.DrawImage(R<TBUIImage>(image), TBRect(0.0f, 0.0f, size.x, size.y),
                            TBRect(0.0f, 0.0f, width, height), 0, TBUIColor(kNoTint));
}
} // namespace

TBUIPButtonNavigator::TBUIPButtonNavigator(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPControl(name, parent), m_selected(0)
{
    m_title = GetNLSText(u"Title", TBString());
    LoadShared();
}

TBUIPButtonNavigator::~TBUIPButtonNavigator()
{
}

TBEvent TBUIPButtonNavigator::EventEnter()
{
    return TBEvent(kEventEnter);
}

TBEvent TBUIPButtonNavigator::EventLeave()
{
    return TBEvent(kEventLeave);
}

// Loads on demand, so it can be called before the first button is made.
R<TBUIImage> TBUIPButtonNavigator::GetHoverImage()
{
    LoadShared();
    return R<TBUIImage>(sHoverImage);
}

R<TBUIImage> TBUIPButtonNavigator::GetPressedImage()
{
    LoadShared();
    return R<TBUIImage>(sPressedImage);
}

void TBUIPButtonNavigator::SetTitle(TBString const& title)
{
    if (title == m_title)
        return;
    m_title = title;
    RequestRedraw();
    InvalidateLayout();
}

// Selection changes only the background, so a redraw is enough; SetTitle also needs a new layout
// because the title is measured.
void TBUIPButtonNavigator::SetSelected(bool selected)
{
    u32 const value = selected ? 1 : 0;
    if (value == m_selected)
        return;
    m_selected = value;
    RequestRedraw();
}

// A title of 70 by 14 needs 94 by 22 with the extra room; a hover picture of 120 by 20 then makes
// it 120 by 22. The picture's pointer is set by now, since the constructor calls LoadShared.
TBVector2 TBUIPButtonNavigator::GetMinSize()
{
    TBVector2 size(kMeasureBox, kMeasureBox);
    MeasureText(TBUIStyle::GetDefaultFont(kMeasureFont), m_title, size);
    TBVector2 const hover = sHoverImage->GetSize();
    return TBVector2(std::max(size.x + kExtraWidth, hover.x), std::max(size.y + kExtraHeight, hover.y));
}

void TBUIPButtonNavigator::OnEnter()
{
    Post(EventEnter(), R<TBObject>(), false);
    OnPressablePointer(Pointer::Enter, kPressPosted);
}

void TBUIPButtonNavigator::OnLeave()
{
    Post(EventLeave(), R<TBObject>(), false);
    OnPressablePointer(Pointer::Leave, kPressPosted);
}

void TBUIPButtonNavigator::OnClick(TBPoint2 const&)
{
    OnPressablePointer(Pointer::Click, kPressPosted);
}

void TBUIPButtonNavigator::Paint(TBUIPainter& painter)
{
    TBRect const& bounds = GetRect();
    float const w = bounds.GetWidth();
    float const h = bounds.GetHeight();
    (void)painter.SetMode(1);
    // A disabled button gets no background, even when selected. Selected and pressed share one
    // picture, which wins over hover.
    if (IsEnabled())
    {
        if (m_selected || IsPressed())
            DrawWhole(painter, sPressedImage, w, h);
        else if (IsHovered())
            DrawWhole(painter, sHoverImage, w, h);
    }
    painter.SetFont(TBUIFont(u"Tahoma", kPaintFontSize, TBUIFont::Bold));
    (void)painter.DrawTextShadowed(m_title, TBRect(kTitleLeft, 0.0f, w, h), GetTextColor(), GetShadowColor(),
                                   kAlignLeft);
}

TBString TBUIPButtonNavigator::GetDumpText()
{
    return m_title;
}
