// A text button of a navigation bar: shared hover and pressed pictures stretched over it and
// a bold shadowed title. Click, Enter and Leave are posted, so their handlers run after the
// pointer event has been handled; Enter and Leave also while disabled.
#pragma once

#include "TBUIPControl.h"

class TBUIImage;

class TBUIPButtonNavigator : public TBUIPControl
{
    TB_CLASS(TBUIPButtonNavigator, TBUIPControl)
public:
    // The title is the localised "Title". The first one loads the shared pictures.
    TBUIPButtonNavigator(TBString const& name, R<TBWUIContainer> const& parent);
    ~TBUIPButtonNavigator() override;

    // The title in the bold title font with room around it, at least the hover picture.
    TBVector2 GetMinSize() override;
    using TBUIPControl::GetMinSize;
    void OnEnter() override;
    void OnLeave() override;
    // Enabled: posts Click and redraws.
    void OnClick(TBPoint2 const& point) override;
    void Paint(TBUIPainter& painter) override;
    TBString GetDumpText() override;

    static TBEvent EventEnter();
    static TBEvent EventLeave();

    TBString const& GetTitle() const { return m_title; }
    // An equal text changes nothing; else redraws and relayouts.
    void SetTitle(TBString const& title);
    // A selected button shows the pressed picture.
    void SetSelected(bool selected);

    // The shared pictures ("Icons/NavigatorButtonH.png", "Icons/NavigatorButtonP.png"); empty
    // when they did not load.
    static R<TBUIImage> GetHoverImage();
    static R<TBUIImage> GetPressedImage();

private:
    TBString m_title;
    u32 m_selected;
};
