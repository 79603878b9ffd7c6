#include "TBUIPFlatButton.h"
#include "TBUIImage.h"
#include "TBUIPainter.h"

namespace
{
constexpr char16_t kMoreResource[] = u"Icons/MoreH.png";
constexpr int kAlignCenter = 0;

// Made by the first flat button and kept for the program's life.
TBUIImage* sMoreImage = nullptr;

// Once for the program: a picture that does not load stays empty and draws nothing.
void LoadShared()
{
    if (sMoreImage)
        return;
    sMoreImage = new TBUIImage;
    (void)sMoreImage->LoadResource(kMoreResource);
}
} // namespace

TBUIPFlatButton::TBUIPFlatButton(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPControl(name, parent)
{
    LoadShared();
}

TBUIPFlatButton::~TBUIPFlatButton()
{
}

R<TBUIImage> TBUIPFlatButton::GetMoreImage()
{
    LoadShared();
    return R<TBUIImage>(sMoreImage);
}

TBVector2 TBUIPFlatButton::GetMinSize()
{
    return sMoreImage->GetSize();
}

void TBUIPFlatButton::OnClick(TBPoint2 const&)
{
    OnPressablePointer(Pointer::Click, kPressPosted);
}

void TBUIPFlatButton::Paint(TBUIPainter& painter)
{
    TBRect const& bounds = GetRect();
    TBRect const area(0.0f, 0.0f, bounds.GetWidth(), bounds.GetHeight());
    if (IsHovered())
    {
        painter.SetColor(GetBackgroundColor());
        (void)painter.FillRect(area);
    }
    TBRect const at = area.Align(sMoreImage->GetSize(), kAlignCenter);
    (void)painter.DrawImage(R<TBUIImage>(sMoreImage), TBPoint2(at.left, at.top));
}
