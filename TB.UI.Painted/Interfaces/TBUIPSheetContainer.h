// A painted container that shows its content as it would come out on paper: laid out at the
// printable width of a sheet (A4 portrait unless set, millimetres at 96 dots per inch) and drawn
// one sheet at a time as a white page with a shadow on grey, scaled to 90 % of the widget. In
// plain mode it is an ordinary painted container.
#pragma once

#include "TBTransform2.h"
#include "TBUIColor.h"
#include "TBUIFont.h"
#include "TBUIPContainer.h"
#include "TBVector2.h"

class TBUIPSheetContainer : public TBUIPContainer
{
    TB_CLASS(TBUIPSheetContainer, TBUIPContainer)
public:
    // Pixels per millimetre at 96 dots per inch.
    static constexpr float kPixelsPerMillimetre = 96.0f / 25.4f;

    // Lengths in millimetres: left, top, right, bottom.
    struct Margins
    {
        float left;
        float top;
        float right;
        float bottom;
    };

    TBUIPSheetContainer(TBString const& name, R<TBWUIContainer> const& parent);
    ~TBUIPSheetContainer() override;

    // (50, 50) as a sheet; the content's in plain mode.
    TBVector2 GetMinSize() override;
    TBVector2 GetMinSize(float width) override;
    // The printable width and the content's height for it.
    TBVector2 GetContainerSize() override;
    void Paint(TBUIPainter& painter) override;
    // Through the inverse of the paint mapping; nothing outside the sheet's printable part.
    R<TBUIPWidget> PickAt(TBPoint2 const& point, TBPoint2& local, u32 mask) override;
    // A sheet's header or footer band in page pixels: the text (%1 the sheet number) and the
    // picture, each placed by its alignment. Nothing without a text.
    virtual void PaintHeader(int sheet, TBUIPainter& painter);
    virtual void PaintFooter(int sheet, TBUIPainter& painter);

    // The sheet shown in the widget: own coordinates to content coordinates and back.
    TBTransform2 GetSheetTransform();
    // The sheet's rectangle in the widget.
    TBRect GetSheetRect();
    // Per side: body margin less the smaller of sheet and device margin, in millimetres.
    Margins GetInsets() const;
    // The sheet's printable part in page pixels.
    TBRect GetPrintableRect() const;

    // A change relayouts (sizes) or redraws.
    void SetPlainMode(bool plain);
    void SetSheetIndex(i32 index);
    void SetSheetSize(TBVector2 const& millimetres);
    void SetMargins(Margins const& margins);
    void SetBodyMargins(Margins const& margins);
    void SetDeviceMargins(Margins const& margins);
    void SetHeader(TBString const& text, TBString const& image, TBUIFont const& font, TBUIColor const& color,
                   int textAlign, int imageAlign);
    void SetFooter(TBString const& text, TBString const& image, TBUIFont const& font, TBUIColor const& color,
                   int textAlign, int imageAlign);

private:
    struct Band
    {
        TBString text;
        TBString image;
        TBUIFont font;
        TBUIColor color;
        int textAlign = 0;
        int imageAlign = 0;
    };
    void _PaintBand(Band const& band, int sheet, TBRect const& rect, TBUIPainter& painter);

    Band m_header;
    Band m_footer;
    u32 m_plainMode;
    i32 m_sheetIndex;
    TBVector2 m_sheetSize;
    Margins m_margins;
    Margins m_bodyMargins;
    Margins m_deviceMargins;
};
