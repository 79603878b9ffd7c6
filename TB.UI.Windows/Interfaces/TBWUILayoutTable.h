// Children in equal cells sized by the largest child, wrapped into as many columns as fit.
#pragma once

#include "TBWUILayout.h"

class TBWUILayoutTable : public TBWUILayout
{
    TB_CLASS(TBWUILayoutTable, TBWUILayout)
public:
    TBWUILayoutTable();

    [[nodiscard]] u32 Layout(TBTList<R<TBWUIWidget>> const& children, TBRect const& rect) override;
    // The width-given minimum for width 0: one column by default.
    [[nodiscard]] u32 GetMinSize(TBTList<R<TBWUIWidget>> const& children, TBVector2& size) override;
    [[nodiscard]] u32 GetMinSize(float width, TBTList<R<TBWUIWidget>> const& children,
                                 TBVector2& size) override;

    // The table never uses fewer columns; at least 1. Set from code only.

private:
    i32 m_minColumns;
};
