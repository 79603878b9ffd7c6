// A plain one-line heading in the style's bold title font, with a shadow.
#pragma once

#include "TBUIPControl.h"

class TBUIPTitle : public TBUIPControl
{
    TB_CLASS(TBUIPTitle, TBUIPControl)
public:
    // The title is the localised "Title", else the widget's name.
    TBUIPTitle(TBString const& name, R<TBWUIContainer> const& parent);
    ~TBUIPTitle() override;

    // The title's extent in the title font.
    TBVector2 GetMinSize() override;
    using TBUIPControl::GetMinSize;
    void Paint(TBUIPainter& painter) override;
    TBString GetDumpText() override;

    // An equal text changes nothing; else redraws.
    void SetTitle(TBString const& title);
    TBString const& GetTitle() const { return m_title; }
    // Bold 10-point "Tahoma".
    static TBUIFont GetTitleFont();

private:
    TBString m_title;
};
