// The item browser in the look of the skinned controls: the font of a label level of the style
// sheet, wider spaced details rows, a flat background and a frame of its own colour (none until
// one is set). Items, selection, pointer input, rename and thumbnails are the browser's.
#pragma once

#include "TBUIPItemBrowser.h"

class TBUIPBMItemBrowser : public TBUIPItemBrowser
{
    TB_CLASS(TBUIPBMItemBrowser, TBUIPItemBrowser)
public:
    TBUIPBMItemBrowser(TBString const& name, R<TBWUIContainer> const& parent);
    ~TBUIPBMItemBrowser() override;

    TBVector2 GetMinSize() override;
    using TBUIPItemBrowser::GetMinSize;
    void Paint(TBUIPainter& painter) override;
    // The details view takes the details gap; the other modes are the browser's.
    u32 SetViewMode(int mode) override;

    // The font is label-level + level; the header follows at once, the rows at the next change
    // of view mode.
    void SetLabelLevel(TBString const& level);
    TBString const& GetLabelLevel() const { return m_labelLevel; }
    // Added to the measured text height for the line height.
    void SetLinePadding(float padding);
    // Used at the next switch to the details view.
    void SetDetailsGap(TBVector2 const& gap);
    void SetFrameColor(TBUIColor const& color);
    TBUIColor const& GetFrameColor() const { return m_frameColor; }
    TBUIFont GetLabelFont();

private:
    void _UpdateLineHeight();

    TBString m_labelLevel;
    TBUIColor m_frameColor;
    float m_linePadding;
    TBVector2 m_detailsGap;
};
