/*
 * Takes part in layouts as a widget that asks for at least 100 by 100, yet always reports itself
 * invisible, ignores requests to show it and returns 0 as its window.
 */
#include "TBWUIActiveX.h"

namespace
{
constexpr float kMinSide = 100.0f;
} // namespace

TBWUIActiveX::TBWUIActiveX(TBString const& name, R<TBWUIContainer> const& parent)
    : TBWUIWidget(name, parent), m_controlRect(TBRect::Empty()), m_control(0), m_controlFlags(0)
{
}

TBWUIActiveX::~TBWUIActiveX() = default;

TBVector2 TBWUIActiveX::GetMinSize()
{
    return TBVector2(kMinSide, kMinSide);
}

void TBWUIActiveX::SetVisible(bool)
{
}

bool TBWUIActiveX::IsVisible()
{
    return false;
}

TBWUIWindowRef TBWUIActiveX::GetWindowRef()
{
    return 0;
}

void TBWUIActiveX::OnRectChanged()
{
}
