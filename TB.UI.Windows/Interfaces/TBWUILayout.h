// The interface of every layout of a container's children, created by class name through the
// layout registry.
#pragma once

#include "TBObject.h"
#include "TBRect.h"
#include "TBTList.h"
#include "TBTypes.h"
#include "TBVector2.h"

class TBWUIWidget;

class TBWUILayout : public TBObject
{
    TB_CLASS(TBWUILayout, TBObject)
public:
    TBWUILayout();
    ~TBWUILayout() override;

    // Gives every child its rectangle inside rect. 0, or 1 with an error record when the layout
    // cannot be built (a grid too large).
    [[nodiscard]] virtual u32 Layout(TBTList<R<TBWUIWidget>> const& children, TBRect const& rect) = 0;
    // The smallest size that shows all children. 0, or 1 with size (0, 0).
    [[nodiscard]] virtual u32 GetMinSize(TBTList<R<TBWUIWidget>> const& children, TBVector2& size) = 0;
    // The same for a given width; the base ignores the width.
    [[nodiscard]] virtual u32 GetMinSize(float width, TBTList<R<TBWUIWidget>> const& children,
                                         TBVector2& size);

    // A new layout of a registered class, owned by the caller; null for an unknown name.
    static TBWUILayout* Create(TBString const& className);
};
