// Widgets of a scene at rectangles the test chooses: the root's layout leaves each where it was
// put (by name), instead of giving it the whole root.
#pragma once

#include "TBUIPTestFixture.h"
#include "TBUIPTestScene.h"

inline void TBUIPPlace(TBUIPScene& scene, TBWUIWidget* widget, TBRect const& rect)
{
    TBUIPTestPlacement* placement = dynamic_cast<TBUIPTestPlacement*>(scene.Root()->GetLayout().Get());
    if (!placement)
    {
        placement = new TBUIPTestPlacement;
        scene.Root()->SetLayout(R<TBWUILayout>(placement));
    }
    placement->places.Set(widget->GetName(), rect);
    widget->SetRect(rect);
}
