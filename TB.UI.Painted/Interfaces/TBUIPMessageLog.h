// A list of time-stamped messages, one line each as "time - text", the newest (the last added)
// at the top; colours from the control's style ("messagelog"), no interaction of its own.
#pragma once

#include "TBTList.h"
#include "TBTime.h"
#include "TBUIPControl.h"

class TBUIPScrollBar;

// One entry: TBUIPMessageLog::Item.
struct TBUIPMessageLogItem
{
    TBTime time;
    TBString text;
};
TB_RELOCATABLE(TBUIPMessageLogItem);

class TBUIPMessageLog : public TBUIPControl
{
    TB_CLASS(TBUIPMessageLog, TBUIPControl)
public:
    typedef TBUIPMessageLogItem Item;

    // The line height is the height of "X" in the default style font.
    TBUIPMessageLog(TBString const& name, R<TBWUIContainer> const& parent);
    ~TBUIPMessageLog() override;

    // 100 wide, four lines high, whatever the content.
    TBVector2 GetMinSize() override;
    using TBUIPControl::GetMinSize;
    void OnRectChanged() override;
    // To the scroll bar when there is one.
    void OnWheel(TBPoint2 const& point, float delta) override;
    TBString GetStyleName() override;
    void Paint(TBUIPainter& painter) override;

    // Appends an entry (shown at the top) and redraws; no limit, the owner trims.
    void Add(TBTime const& time, TBString const& text);
    void Clear();
    TBTList<Item> const& GetItems() const { return m_messages; }
    float GetLineHeight() const { return m_lineHeight; }
    float GetScrollOffset() const { return m_scrollOffset; }
    // Pixels scrolled from the top; redraws on a change.
    void SetScrollOffset(float offset);
    // The vertical bar whose range follows the messages: its drag scrolls, the wheel goes to
    // it. Returns 0.
    u32 SetScrollBar(R<TBUIPScrollBar> const& scrollBar);
    R<TBUIPScrollBar> const& GetScrollBar() const { return m_scrollBar; }
    // The line as drawn: local time, " - ", the text with its line breaks as spaces.
    static TBString FormatLine(Item const& item);

private:
    void _UpdateRange();
    void _OnScrollBarDrag(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);

    TBTList<Item> m_messages;
    float m_lineHeight;
    float m_scrollOffset;
    R<TBUIPScrollBar> m_scrollBar;
    u32 m_scrollBarDrag;
};
