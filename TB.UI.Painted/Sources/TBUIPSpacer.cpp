/*
 * An invisible widget that only takes up room in a layout: it reports a minimum size, paints
 * nothing and never counts as hit.
 */
#include "TBUIPSpacer.h"
#include "TBXmlDom.h"

namespace
{
constexpr float kDefaultSize = 6.0f;
} // namespace

TBUIPSpacer::TBUIPSpacer(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPWidget(name, parent), m_minSize(kDefaultSize, kDefaultSize)
{
}

TBUIPSpacer::~TBUIPSpacer() = default;

TBVector2 TBUIPSpacer::GetMinSize()
{
    return m_minSize;
}

u32 TBUIPSpacer::Init(TBXmlDom const& element)
{
    // Starts from the current size, so an absent attribute keeps its value: on a new spacer, Width
    // 20 alone gives 20 by 6.
    TBVector2 size = m_minSize;
    int found = 0;
    TBString const& width = element.attributes.Get(u"Width", found);
    if (found)
        size.x = width.ToFloat();
    TBString const& height = element.attributes.Get(u"Height", found);
    if (found)
        size.y = height.ToFloat();
    SetMinSize(size);
    return 0;
}

void TBUIPSpacer::SetMinSize(TBVector2 const& size)
{
    if (size.x == m_minSize.x && size.y == m_minSize.y)
        return;
    m_minSize = size;
    InvalidateLayout();
}

void TBUIPSpacer::Paint(TBUIPainter&)
{
}

bool TBUIPSpacer::HitTest(TBPoint2 const&)
{
    return false;
}
