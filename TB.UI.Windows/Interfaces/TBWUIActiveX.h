// The host of another platform's native control inside a widget tree. This platform has no such
// control: the widget only keeps its place in layouts.
#pragma once

#include "TBWUIWidget.h"

class TBWUIActiveX : public TBWUIWidget
{
    TB_CLASS(TBWUIActiveX, TBWUIWidget)
public:
    TBWUIActiveX(TBString const& name, R<TBWUIContainer> const& parent);
    ~TBWUIActiveX() override;

    // A fixed 100 x 100.
    using TBWUIWidget::GetMinSize;
    TBVector2 GetMinSize() override;
    // Never visible, so layouts that filter by visibility never place it.
    void SetVisible(bool visible) override;
    bool IsVisible() override;
    TBWUIWindowRef GetWindowRef() override;
    void OnRectChanged() override;

    // The rectangle the hosted control would take; empty, since nothing is hosted.
    TBRect const& GetControlRect() const { return m_controlRect; }

private:
    TBRect m_controlRect;
    [[maybe_unused]] u32 m_control;
    [[maybe_unused]] u32 m_controlFlags;
};
