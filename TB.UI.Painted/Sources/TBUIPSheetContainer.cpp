/*
 * Shows a container's children either plainly or as one sheet of a paged document, scaled to fit
 * the widget. In sheet mode the children are laid out in one column as wide as the printable
 * rectangle, in unscaled page pixels, and m_sheetIndex chooses which slice of that column appears
 * on the paper. Paint and PickAt map between widget and page in the same way, so hits match what
 * is drawn. Sizes and margins are kept in millimetres and converted with kPixelsPerMillimetre.
 * Headers and footers are painted through separate calls, not by Paint.
 */
#include "TBUIPSheetContainer.h"
#include "TBError.h"
#include "TBStringList.h"
#include "TBUIImage.h"
#include "TBUIImageCache.h"
#include "TBUIPainter.h"

#include <algorithm>

namespace
{
constexpr float kA4Width = 210.0f;
constexpr float kA4Height = 297.0f;
constexpr float kDefaultMargin = 10.0f;
constexpr float kMinSize = 50.0f;
constexpr float kSheetShare = 0.9f;
constexpr float kShadowOffset = 12.0f;
constexpr float kFontSize = 10.0f;
// A header picture is as tall as the font plus this.
constexpr float kImageExtra = 5.0f;
// Height offered to MeasureText, which is given the band's real width.
constexpr float kMeasureHeight = 1000.0f;
constexpr u32 kBackground = 0xFF808080u;
constexpr u32 kShadow = 0xFF404040u;
constexpr u32 kPaper = 0xFFFFFFFFu;
constexpr u32 kOutline = 0xFF202020u;
constexpr u32 kBandColor = 0xFF808080u;
} // namespace

TBUIPSheetContainer::TBUIPSheetContainer(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPContainer(name, parent), m_plainMode(0), m_sheetIndex(0),
      m_sheetSize(kA4Width, kA4Height), m_margins{kDefaultMargin, kDefaultMargin, kDefaultMargin,
                                                  kDefaultMargin},
      m_bodyMargins{kDefaultMargin, kDefaultMargin, kDefaultMargin, kDefaultMargin}, m_deviceMargins{0, 0, 0,
                                                                                                     0}
{
    for (Band* band : {&m_header, &m_footer})
    {
        band->font = TBUIFont(u"Arial", kFontSize, 0);
        band->color = TBUIColor(kBandColor);
    }
}

TBUIPSheetContainer::~TBUIPSheetContainer()
{
}

// Each body margin less the smaller of the sheet and device margins on that side. With 10 for both
// body and sheet and a device margin of 4, the inset is 6; with the default device margin of 0 it
// is the full 10.
TBUIPSheetContainer::Margins TBUIPSheetContainer::GetInsets() const
{
    Margins const& m = m_margins;
    Margins const& n = m_bodyMargins;
    Margins const& p = m_deviceMargins;
    return Margins{n.left - std::min(m.left, p.left), n.top - std::min(m.top, p.top),
                   n.right - std::min(m.right, p.right), n.bottom - std::min(m.bottom, p.bottom)};
}

// In page pixels before scaling, with the origin at the paper's top left corner.
TBRect TBUIPSheetContainer::GetPrintableRect() const
{
    float const k = kPixelsPerMillimetre;
    Margins const inset = GetInsets();
    return TBRect(inset.left * k, inset.top * k, (m_sheetSize.x - inset.right) * k,
                  (m_sheetSize.y - inset.bottom) * k);
}

TBVector2 TBUIPSheetContainer::GetMinSize()
{
    // A sheet is scaled to whatever room there is, so it asks for a fixed small size instead of
    // that of its children.
    return m_plainMode ? TBUIPContainer::GetMinSize() : TBVector2(kMinSize, kMinSize);
}

TBVector2 TBUIPSheetContainer::GetMinSize(float width)
{
    return m_plainMode ? TBUIPContainer::GetMinSize(width) : TBVector2(kMinSize, kMinSize);
}

// The width is fixed by the page, and the height is what the children need at that width. It may
// exceed one printable height, in which case it runs on over further sheets.
TBVector2 TBUIPSheetContainer::GetContainerSize()
{
    if (m_plainMode)
        return TBUIPContainer::GetContainerSize();
    float const width = GetPrintableRect().GetWidth();
    return TBVector2(width, TBWUIContainer::GetMinSize(width).y);
}

TBRect TBUIPSheetContainer::GetSheetRect()
{
    TBRect const& own = GetRect();
    TBRect const r(0.0f, 0.0f, own.GetWidth(), own.GetHeight());
    TBVector2 const fitted = r.FitSize(m_sheetSize);
    // Nine tenths of the fitted size, centred, which leaves a border of background around the
    // paper.
    return r.Align(TBVector2(fitted.x * kSheetShare, fitted.y * kSheetShare), TBAlignCenter);
}

// Maps child coordinates to the widget: move to the printable corner and up by the sheets before
// this one, scale to the shown size, then move to the paper's corner. Paint pushes the same steps
// from the outermost inwards, so a change to one must be made in the other or hits will miss what
// is drawn.
TBTransform2 TBUIPSheetContainer::GetSheetTransform()
{
    float const k = kPixelsPerMillimetre;
    TBRect const sheet = GetSheetRect();
    TBRect const printable = GetPrintableRect();
    TBTransform2 t;
    TBTransform2::MakeTranslation(
        TBVector2(printable.left, printable.top - float(m_sheetIndex) * printable.GetHeight()), t);
    TBTransform2 scale;
    TBTransform2::MakeScale(
        TBVector2(sheet.GetWidth() / (k * m_sheetSize.x), sheet.GetHeight() / (k * m_sheetSize.y)), scale);
    t *= scale;
    TBTransform2 place;
    TBTransform2::MakeTranslation(TBVector2(sheet.left, sheet.top), place);
    t *= place;
    return t;
}

void TBUIPSheetContainer::Paint(TBUIPainter& painter)
{
    if (m_plainMode)
    {
        TBUIPContainer::Paint(painter);
        return;
    }
    float const k = kPixelsPerMillimetre;
    TBRect const& own = GetRect();
    TBRect const whole(0.0f, 0.0f, own.GetWidth(), own.GetHeight());
    TBRect const sheet = GetSheetRect();
    // A nested container is not clipped by its parent: the shadow, which reaches past the
    // margin around a small sheet, would cover the neighbours below and right of the widget.
    (void)painter.PushClip(whole);
    painter.SetColor(TBUIColor(kBackground));
    (void)painter.FillRect(whole);
    // The shadow goes before the paper, which covers all of it but a strip on the right and
    // bottom.
    painter.SetColor(TBUIColor(kShadow));
    (void)painter.FillRect(TBRect(sheet.left + kShadowOffset, sheet.top + kShadowOffset,
                                  sheet.right + kShadowOffset, sheet.bottom + kShadowOffset));
    painter.SetColor(TBUIColor(kPaper));
    (void)painter.FillRect(sheet);
    painter.SetColor(TBUIColor(kOutline));
    (void)painter.DrawRect(sheet);
    // On the edge pixels: a rectangle to (w, h) lies one pixel outside on the right and bottom.
    (void)painter.DrawRect(TBRect(0.0f, 0.0f, whole.right - 1.0f, whole.bottom - 1.0f));

    float const pageWidth = k * m_sheetSize.x;
    float const pageHeight = k * m_sheetSize.y;
    TBRect const printable = GetPrintableRect();
    (void)painter.PushTranslation(TBVector2(sheet.left, sheet.top));
    TBTransform2 scale;
    TBTransform2::MakeScale(TBVector2(sheet.GetWidth() / pageWidth, sheet.GetHeight() / pageHeight), scale);
    (void)painter.PushTransform(scale);
    (void)painter.PushClip(printable);
    (void)painter.PushTranslation(
        TBVector2(printable.left, printable.top - float(m_sheetIndex) * printable.GetHeight()));
    // The translation pushed last shifts the column: at index 2 the children move up by two
    // printable heights, so the slice from 2 to 3 heights falls inside the clip.
    PaintChildren(*this, painter);
    // Matches the five pushes above: two clips, two translations and the scale. A push added or
    // removed there has to change this count.
    for (int i = 0; i < 5; i++)
        (void)painter.Pop();
}

R<TBUIPWidget> TBUIPSheetContainer::PickAt(TBPoint2 const& point, TBPoint2& local, u32 mask)
{
    if (m_plainMode)
        return TBUIPContainer::PickAt(point, local, mask);
    // Only what the sheet shows can be hit: the printable part of the page.
    TBRect const sheet = GetSheetRect();
    float const k = kPixelsPerMillimetre;
    // An empty sheet would divide by zero below; the negated tests also refuse NaN.
    if (!(sheet.GetWidth() > 0.0f) || !(sheet.GetHeight() > 0.0f))
        return R<TBUIPWidget>();
    // The reverse of the scaling in Paint, without the sheet shift: a point halfway across the
    // paper gives half the page width. This serves only the printable test, while PickThrough
    // takes the original point and the full transform.
    TBPoint2 const page((point.x - sheet.left) * k * m_sheetSize.x / sheet.GetWidth(),
                        (point.y - sheet.top) * k * m_sheetSize.y / sheet.GetHeight());
    if (!GetPrintableRect().Contains(page))
        return R<TBUIPWidget>();
    return PickThrough(GetSheetTransform(), point, local, mask);
}

// Fills the sheet number into the text and draws text and picture inside rect. A band without text
// draws nothing, its picture included. The number is used as passed, so the caller decides where
// counting starts.
void TBUIPSheetContainer::_PaintBand(Band const& band, int sheet, TBRect const& rect, TBUIPainter& painter)
{
    if (band.text.IsEmpty())
        return;
    TBStringList arguments;
    arguments << sheet;
    TBString const text = TBStringFormat(arguments, band.text);
    painter.SetFont(band.font);
    painter.SetColor(band.color);
    TBVector2 measured(rect.GetWidth(), kMeasureHeight);
    (void)painter.MeasureText(text, measured);
    (void)painter.DrawText(text, rect, band.textAlign, 0);
    if (band.image.IsEmpty())
        return;
    R<TBUIImage> image;
    {
        // A picture that cannot be had is no error for the caller: the text stays and the band
        // ends there.
        TBError::ReentryProtection quiet;
        if (TBUIImageCache::GetInstance().GetImage(band.image, image, false, false) != 0 || !image)
            return;
    }
    TBVector2 const size = image->GetSize();
    if (!(size.x > 0.0f) || !(size.y > 0.0f))
        return;
    // The height follows the font and the width keeps the picture's proportions: with font size
    // 10, a 60 by 30 picture is drawn 30 by 15.
    float const height = band.font.GetSize() + kImageExtra;
    TBRect const place = rect.Align(TBVector2(size.x * height / size.y, height), band.imageAlign);
    (void)painter.DrawImage(image, TBRect(0.0f, 0.0f, size.x, size.y), place, 0, TBUIColor(kPaper));
}

// The band fills the strip between the paper's top edge and the printable rectangle. These are
// page pixels, so the painter must already be placed and scaled to the page; the same holds for
// PaintFooter.
void TBUIPSheetContainer::PaintHeader(int sheet, TBUIPainter& painter)
{
    TBRect const printable = GetPrintableRect();
    _PaintBand(m_header, sheet, TBRect(printable.left, 0.0f, printable.right, printable.top), painter);
}

void TBUIPSheetContainer::PaintFooter(int sheet, TBUIPainter& painter)
{
    TBRect const printable = GetPrintableRect();
    _PaintBand(
        m_footer, sheet,
        TBRect(printable.left, printable.bottom, printable.right, kPixelsPerMillimetre * m_sheetSize.y),
        painter);
}

void TBUIPSheetContainer::SetPlainMode(bool plain)
{
    m_plainMode = plain ? 1 : 0;
    SetLayoutDirty(true);
    // The mode switches GetMinSize between the children's size and the fixed one, so more is
    // needed here than the dirty mark that suffices for the sheet size and margins.
    InvalidateLayout();
    RequestRedraw();
}

void TBUIPSheetContainer::SetSheetIndex(i32 index)
{
    // Only the shift of the column changes, so no layout is needed. The index is not checked
    // against the content; one beyond its end shows blank paper.
    m_sheetIndex = index;
    RequestRedraw();
}

void TBUIPSheetContainer::SetSheetSize(TBVector2 const& millimetres)
{
    // The printable width follows from the sheet size, so the children have to be laid out again;
    // the margin setters mark the layout for the same reason.
    m_sheetSize = millimetres;
    SetLayoutDirty(true);
    RequestRedraw();
}

void TBUIPSheetContainer::SetMargins(Margins const& margins)
{
    m_margins = margins;
    SetLayoutDirty(true);
    RequestRedraw();
}

void TBUIPSheetContainer::SetBodyMargins(Margins const& margins)
{
    m_bodyMargins = margins;
    SetLayoutDirty(true);
    RequestRedraw();
}

void TBUIPSheetContainer::SetDeviceMargins(Margins const& margins)
{
    m_deviceMargins = margins;
    SetLayoutDirty(true);
    RequestRedraw();
}

void TBUIPSheetContainer::SetHeader(TBString const& text, TBString const& image, TBUIFont const& font,
                                    TBUIColor const& color, int textAlign, int imageAlign)
{
    // Replaces the whole band. It lies outside the printable rectangle, so the children's layout
    // is not affected.
    m_header = Band{text, image, font, color, textAlign, imageAlign};
    RequestRedraw();
}

void TBUIPSheetContainer::SetFooter(TBString const& text, TBString const& image, TBUIFont const& font,
                                    TBUIColor const& color, int textAlign, int imageAlign)
{
    m_footer = Band{text, image, font, color, textAlign, imageAlign};
    RequestRedraw();
}
