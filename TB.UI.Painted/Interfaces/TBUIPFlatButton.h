// A small "more" button: the shared picture centred, over the background colour while the
// pointer is over it. Click is posted, so its handlers run after the pointer event.
#pragma once

#include "TBUIPControl.h"

class TBUIImage;

class TBUIPFlatButton : public TBUIPControl
{
    TB_CLASS(TBUIPFlatButton, TBUIPControl)
public:
    // The first one loads the shared picture.
    TBUIPFlatButton(TBString const& name, R<TBWUIContainer> const& parent);
    ~TBUIPFlatButton() override;

    // The picture's size; (0, 0) when it did not load.
    TBVector2 GetMinSize() override;
    using TBUIPControl::GetMinSize;
    // Enabled: posts Click and redraws.
    void OnClick(TBPoint2 const& point) override;
    void Paint(TBUIPainter& painter) override;

    // "Icons/MoreH.png", shared; empty when it did not load.
    static R<TBUIImage> GetMoreImage();
};
