// The visible children in one row, vertically centred; a row too short narrows crumbs.
#pragma once

#include "TBWUILayout.h"

class TBWUILayoutBreadCrumbs : public TBWUILayout
{
    TB_CLASS(TBWUILayoutBreadCrumbs, TBWUILayout)
public:
    // A narrowed crumb keeps at least this width.
    static constexpr float kMinCrumbWidth = 45.0f;

    TBWUILayoutBreadCrumbs();

    [[nodiscard]] u32 Layout(TBTList<R<TBWUIWidget>> const& children, TBRect const& rect) override;
    // The width-given minimum for width 0.
    [[nodiscard]] u32 GetMinSize(TBTList<R<TBWUIWidget>> const& children, TBVector2& size) override;
    // (0, the largest minimum height of the visible children); the width is ignored.
    [[nodiscard]] u32 GetMinSize(float width, TBTList<R<TBWUIWidget>> const& children,
                                 TBVector2& size) override;
};
