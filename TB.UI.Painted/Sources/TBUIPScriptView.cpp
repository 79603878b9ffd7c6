/*
 * Paints positioned blocks of code beside a gutter for line numbers and one for breakpoints, and
 * lets a click toggle the breakpoint of a row. Setters that affect the extent of the code run
 * _FitCode, which measures the blocks, keeps their right edges for Paint and updates the size that
 * GetMinSize reports. Breakpoints are kept as a set of rows counted from 0, while the current line
 * counts from 1. Block and highlight rectangles are relative to the code area and are shifted by
 * the width of both gutters when drawn.
 */
#include "TBUIPScriptView.h"
#include "TBBoxing.h"
#include "TBEventRegister.h"
#include "TBObjectDeleteHandler.h"
#include "TBUIImage.h"
#include "TBUIImageCache.h"
#include "TBUIPainter.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr char16_t kEventAddBreakpoint[] = u"TBUIPScriptView::AddBreakpoint";
constexpr char16_t kEventRemoveBreakpoint[] = u"TBUIPScriptView::RemoveBreakpoint";
const TBEventRegister kRegisterAddBreakpoint(u"TBUIPScriptView", u"AddBreakpoint",
                                             TBEvent(kEventAddBreakpoint));
const TBEventRegister kRegisterRemoveBreakpoint(u"TBUIPScriptView", u"RemoveBreakpoint",
                                                TBEvent(kEventRemoveBreakpoint));

constexpr float kDefaultContentSize = 10.0f;
constexpr float kDefaultLineHeight = 15.0f;
constexpr float kDefaultBreakpointWidth = 18.0f;
constexpr u32 kLineNumberBackground = 0xFFE5E5E5u;
constexpr u32 kLineNumberColor = 0xFF7F7F7Fu;
constexpr u32 kCodeColor = 0xFF000000u;
constexpr u32 kCommentColor = 0xFF999999u;
constexpr u32 kBreakpointBackground = 0xFFCCCCCCu;
constexpr u32 kHighlightColor = 0xFF00FF00u;
constexpr u32 kUntinted = 0xFFFFFFFFu;
constexpr int kAlignLeftTop = 5;
constexpr int kCursorArrow = 0;
constexpr int kCursorHand = 1;
} // namespace

TBUIPScriptView::TBUIPScriptView(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPControl(name, parent), m_commentStyling(0),
      m_contentSize(kDefaultContentSize, kDefaultContentSize), m_lineNumberWidth(0.0f),
      m_lineHeight(kDefaultLineHeight), m_breakpointWidth(kDefaultBreakpointWidth),
      m_breakpointImage(kBreakpointImage), m_cursorImage(kCursorImage),
      m_lineNumberBackground(kLineNumberBackground), m_lineNumberColor(kLineNumberColor),
      m_codeColor(kCodeColor), m_commentColor(kCommentColor), m_breakpointBackground(kBreakpointBackground),
      m_lineCount(0), m_currentLine(0), m_highlight(-1), m_highlightRect(TBRect::Empty()),
      m_codeSize(0.0f, 0.0f)
{
    // The other two fonts are copies of this one, so comments differ from code only by the italic
    // flag.
    m_codeFont = GetStyleFont(StyleKeys::kCodeFontClass, StyleKeys::kFont);
    m_commentFont = m_codeFont;
    m_commentFont.SetFlags(TBUIFont::Italic);
    m_lineNumberFont = m_codeFont;
}

TBUIPScriptView::~TBUIPScriptView() = default;

TBEvent TBUIPScriptView::EventAddBreakpoint()
{
    return TBEvent(kEventAddBreakpoint);
}

TBEvent TBUIPScriptView::EventRemoveBreakpoint()
{
    return TBEvent(kEventRemoveBreakpoint);
}

TBVector2 TBUIPScriptView::GetMinSize()
{
    // Never less than the code as drawn: a scrolling container around the view then reaches
    // lines longer than its box, which the view's clip would otherwise cut off for good.
    return TBVector2(std::max(m_contentSize.x, m_codeSize.x), std::max(m_contentSize.y, m_codeSize.y));
}

// Measures every block and works out the space that gutters, rows and text need together. It has
// to run after any change to the blocks, the line count, the comment styling or the gutter width,
// or Paint would use old right edges.
void TBUIPScriptView::_FitCode()
{
    float const x0 = m_lineNumberWidth + m_breakpointWidth;
    // The rows alone set a minimum height, even without blocks: 20 lines of 15 need 300.
    TBVector2 size(0.0f, m_lineCount > 0 ? float(m_lineCount) * m_lineHeight : 0.0f);
    m_codeRights.RemoveAll();
    for (i32 i = 0; i < m_codeBlocks.GetCount(); i++)
    {
        CodeBlock const& block = m_codeBlocks[i];
        // Must choose the font just as Paint does, since italic text can differ in width from the
        // same text upright.
        TBUIFont const& font = m_commentStyling && block.comment != 0 ? m_commentFont : m_codeFont;
        TBVector2 const text = MeasureTextOrGlyphs(font, block.text);
        // The wider of rectangle and text counts. A block from 10 to 60 whose text measures 80.3
        // ends at 91; with a breakpoint gutter of 18 and no line numbers, the view then needs a
        // width of 109.
        float const right = std::max(block.rect.right, block.rect.left + std::ceil(text.x));
        m_codeRights.Add(right);
        size.x = std::max(size.x, x0 + right);
        size.y = std::max(size.y, std::max(block.rect.bottom, block.rect.top + text.y));
    }
    // Whole pixels, so that the last one of a glyph is inside; nothing from numbers that are not.
    TBVector2 const fitted(std::isfinite(size.x) ? std::ceil(std::max(size.x, 0.0f)) : 0.0f,
                           std::isfinite(size.y) ? std::ceil(std::max(size.y, 0.0f)) : 0.0f);
    // Skipping an unchanged size spares the surrounding layout a new pass on each update of the
    // code.
    if (fitted == m_codeSize)
        return;
    m_codeSize = fitted;
    InvalidateLayout();
}

void TBUIPScriptView::OnEnter()
{
    TBUIPControl::OnEnter();
    SetCursor(kCursorHand);
}

void TBUIPScriptView::OnLeave()
{
    SetCursor(kCursorArrow);
    TBUIPControl::OnLeave();
}

bool TBUIPScriptView::HitTest(TBPoint2 const& point)
{
    // Calls the TBUIPWidget version directly and so bypasses any hit test of TBUIPControl.
    return TBUIPWidget::HitTest(point);
}

void TBUIPScriptView::OnClick(TBPoint2 const& point)
{
    // The point arrives in the view's own coordinates with a container's scrolling applied, so
    // the line under the pointer is the point's row; no offset is added again.
    TBUInteger const line = TBUInteger(i32(std::trunc(point.y / m_lineHeight)));
    bool const had = m_breakpoints.Contains(line);
    if (had)
        m_breakpoints.Remove(line);
    else
        m_breakpoints.Insert(line);
    RequestRedraw();
    // The set is already updated when the event goes out, so a handler sees the new state. The
    // boxed row belongs to this scope, and a handler that needs it later has to copy the number.
    TBObjectDeleteHandler<TBObject> box(TBBoxing<int>::Box(int(line)).Get());
    Fire(had ? EventRemoveBreakpoint() : EventAddBreakpoint(), R<TBObject>(box.Get()));
}

void TBUIPScriptView::SetCodeBlocks(TBTList<CodeBlock> const& blocks)
{
    m_codeBlocks = blocks;
    _FitCode();
    RequestRedraw();
}

void TBUIPScriptView::SetContentSize(TBVector2 const& size)
{
    m_contentSize = size;
    // No new measurement is needed, because this size is only a lower bound that GetMinSize
    // combines with the measured code.
    InvalidateLayout();
}

void TBUIPScriptView::SetLineCount(i32 count)
{
    m_lineCount = count;
    _FitCode();
    RequestRedraw();
}

void TBUIPScriptView::SetCurrentLine(i32 line)
{
    m_currentLine = line;
    RequestRedraw();
}

void TBUIPScriptView::SetHighlight(i32 highlight, TBRect const& rect)
{
    m_highlight = highlight;
    m_highlightRect = rect;
    RequestRedraw();
}

void TBUIPScriptView::SetCommentStyling(bool on)
{
    m_commentStyling = on ? 1 : 0;
    _FitCode();
    RequestRedraw();
}

void TBUIPScriptView::SetLineNumberWidth(float width)
{
    m_lineNumberWidth = width;
    _FitCode();
    RequestRedraw();
}

// Draws one picture at each of the given tops, scaled to a square as wide as the breakpoint
// gutter. The picture is looked up once per call, however many rows need it.
void TBUIPScriptView::_DrawGutterImage(TBUIPainter& painter, TBString const& url, float x,
                                       TBTList<float> const& tops)
{
    R<TBUIImage> image;
    {
        // A missing picture leaves the gutter's fill alone.
        TBError::ReentryProtection quiet;
        if (TBUIImageCache::GetInstance().GetImage(url, image, false, false) != 0 || !image)
            return;
    }
    TBVector2 const size = image->GetSize();
    // With the default sizes the square is 18 high on rows of 15, so it reaches 3 into the next
    // row.
    for (i32 i = 0; i < tops.GetCount(); i++)
    {
        TBRect const dest(x, tops[i], x + m_breakpointWidth, tops[i] + m_breakpointWidth);
        if (painter.IsRectVisible(dest))
            (void)painter.DrawImage(image, TBRect(0.0f, 0.0f, size.x, size.y), dest, 0, TBUIColor(kUntinted));
    }
}

void TBUIPScriptView::Paint(TBUIPainter& painter)
{
    TBRect const& rect = GetRect();
    float const w = rect.GetWidth();
    float const h = rect.GetHeight();
    (void)painter.PushClip(TBRect(0.0f, 0.0f, w, h));

    if (m_lineNumberWidth > 0.0f && m_lineCount > 0)
    {
        painter.SetColor(m_lineNumberBackground);
        (void)painter.FillRect(TBRect(0.0f, 0.0f, m_lineNumberWidth, h));
        painter.SetFont(m_lineNumberFont);
        painter.SetColor(m_lineNumberColor);
        // The box is as high as the font and not the row, so the numbers align to the top of their
        // row like the code.
        float const textHeight = m_lineNumberFont.GetSize();
        for (i32 i = 0; i < m_lineCount; i++)
        {
            float const top = float(i) * m_lineHeight;
            TBRect const box(0.0f, top, m_lineNumberWidth, top + textHeight);
            // The loop passes over every line, but text is built and drawn just for those in view.
            if (painter.IsRectVisible(box))
                (void)painter.DrawText(TBString::FromInt(i + 1), box, kAlignLeftTop, 0);
        }
    }

    // The breakpoint gutter starts at the number gutter's width, whatever its sign.
    float const x = m_lineNumberWidth;
    if (m_breakpointWidth > 0.0f)
    {
        painter.SetColor(m_breakpointBackground);
        (void)painter.FillRect(TBRect(x, 0.0f, x + m_breakpointWidth, h));
        if (m_breakpoints.GetCount() > 0)
        {
            TBTList<float> tops;
            for (i32 i = 0; i < m_breakpoints.GetCount(); i++)
                tops.Add(float(m_breakpoints.GetKey(i)) * m_lineHeight);
            _DrawGutterImage(painter, m_breakpointImage, x, tops);
        }
    }
    if (m_currentLine != -1)
    {
        TBTList<float> tops;
        tops.Add(float(m_currentLine - 1) * m_lineHeight);
        _DrawGutterImage(painter, m_cursorImage, x, tops);
    }

    float const x0 = m_lineNumberWidth + m_breakpointWidth;
    // Filled before the code so that the text stays readable on top; -1 turns it off.
    if (m_highlight != -1)
    {
        painter.SetColor(TBUIColor(kHighlightColor));
        (void)painter.FillRect(TBRect(m_highlightRect.left + x0, m_highlightRect.top,
                                      m_highlightRect.right + x0, m_highlightRect.bottom));
    }

    painter.SetFont(m_codeFont);
    painter.SetColor(m_codeColor);
    for (i32 i = 0; i < m_codeBlocks.GetCount(); i++)
    {
        CodeBlock const& block = m_codeBlocks[i];
        // Wide enough for the whole text: a line longer than its rectangle is cut only by the
        // view's edge, which a scrolling container moves.
        float const right = i < m_codeRights.GetCount() ? m_codeRights[i] : block.rect.right;
        TBRect const place(block.rect.left + x0, block.rect.top, right + x0, block.rect.bottom);
        // Blocks of both kinds can alternate, so font and colour are set for each one. Without
        // styling, the pair set before the loop serves them all.
        if (m_commentStyling)
        {
            bool const comment = block.comment != 0;
            painter.SetFont(comment ? m_commentFont : m_codeFont);
            painter.SetColor(comment ? m_commentColor : m_codeColor);
        }
        if (painter.IsRectVisible(place))
            (void)painter.DrawText(block.text, place, kAlignLeftTop, 0);
    }
    (void)painter.Pop();
}
