// A script's source for a debugger: a gutter of line numbers, a gutter of breakpoint marks with
// the execution cursor, an optional highlight rectangle and the code as pre-placed text blocks,
// comments optionally in a font and colour of their own. A click on a line toggles its
// breakpoint and fires AddBreakpoint or RemoveBreakpoint with the line (from 0) boxed as an int.
#pragma once

#include "TBTHashtable.h"
#include "TBTList.h"
#include "TBUIPControl.h"

// One text piece: TBUIPScriptView::CodeBlock.
struct TBUIPScriptViewCodeBlock
{
    TBRect rect; // in text-area coordinates
    TBString text;
    int comment;
};
TB_RELOCATABLE(TBUIPScriptViewCodeBlock);

class TBUIPScriptView : public TBUIPControl
{
    TB_CLASS(TBUIPScriptView, TBUIPControl)
public:
    typedef TBUIPScriptViewCodeBlock CodeBlock;

    static constexpr char16_t kBreakpointImage[] = u"#Icons\\Breakpoint.png";
    static constexpr char16_t kCursorImage[] = u"#Icons\\cursor.png";

    // The class the fonts are read under.
    struct StyleKeys : TBUIPControl::StyleKeys
    {
        static constexpr char16_t kCodeFontClass[] = u"label-level0";
        static constexpr TBUIPStyleKey kTable[] = {
            {kCodeFontClass, kFont, TBUIPStyleKey::Kind::Font, true},
        };
    };

    // Fonts from the style class "label-level0"; comment styling off, no line-number gutter.
    TBUIPScriptView(TBString const& name, R<TBWUIContainer> const& parent);
    ~TBUIPScriptView() override;

    static TBEvent EventAddBreakpoint();
    static TBEvent EventRemoveBreakpoint();

    // The content size, grown to hold the code blocks as drawn (each block's rectangle or its
    // measured text, whichever reaches farther, after the gutters) and the numbered lines.
    TBVector2 GetMinSize() override;
    using TBUIPControl::GetMinSize;
    // The pointing hand over the view, the arrow when it leaves.
    void OnEnter() override;
    void OnLeave() override;
    // Toggles the breakpoint of the line drawn under the point (the point is the view's own,
    // any scrolling of a container above already applied) and redraws; no Click.
    void OnClick(TBPoint2 const& point) override;
    void Paint(TBUIPainter& painter) override;
    bool HitTest(TBPoint2 const& point) override;

    void SetCodeBlocks(TBTList<CodeBlock> const& blocks);
    void SetContentSize(TBVector2 const& size);
    void SetLineCount(i32 count);
    // From 1; 0 is one line above the first, -1 none.
    void SetCurrentLine(i32 line);
    // -1: none; any other value fills the rectangle (text-area coordinates).
    void SetHighlight(i32 highlight, TBRect const& rect);
    void SetCommentStyling(bool on);
    // No numbers are drawn unless it is above 0.
    void SetLineNumberWidth(float width);
    TBTHashtable<TBUInteger> const& GetBreakpoints() const { return m_breakpoints; }
    float GetLineHeight() const { return m_lineHeight; }
    float GetLineNumberWidth() const { return m_lineNumberWidth; }
    float GetBreakpointWidth() const { return m_breakpointWidth; }
    i32 GetCurrentLine() const { return m_currentLine; }
    bool IsCommentStyling() const { return m_commentStyling != 0; }
    TBUIFont const& GetCodeFont() const { return m_codeFont; }
    TBUIFont const& GetCommentFont() const { return m_commentFont; }

private:
    void _DrawGutterImage(TBUIPainter& painter, TBString const& url, float x, TBTList<float> const& tops);
    // Measures the code again: each block's right edge, and the code's size, whose change
    // invalidates the layout.
    void _FitCode();

    int m_commentStyling;
    TBVector2 m_contentSize;
    TBTList<CodeBlock> m_codeBlocks;
    float m_lineNumberWidth;
    float m_lineHeight;
    float m_breakpointWidth;
    TBString m_breakpointImage;
    TBString m_cursorImage;
    TBUIColor m_lineNumberBackground;
    TBUIColor m_lineNumberColor;
    TBUIColor m_codeColor;
    TBUIColor m_commentColor;
    TBUIColor m_breakpointBackground;
    TBUIFont m_codeFont;
    TBUIFont m_commentFont;
    TBUIFont m_lineNumberFont;
    i32 m_lineCount;
    i32 m_currentLine;
    TBTHashtable<TBUInteger> m_breakpoints;
    i32 m_highlight;
    TBRect m_highlightRect;
    TBVector2 m_codeSize;
    // Per code block, the right edge of its text as measured (text-area coordinates).
    TBTList<float> m_codeRights;
};
