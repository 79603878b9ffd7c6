// A vertical list of single-line texts, one row each: no selection, single selection or multiple
// selection, a hover highlight, renaming of the only selected row in place on a slow second
// click, and the events Selection (every effective click), Action (double click) and Renamed.
#pragma once

#include "TBObjectDeleteHandler.h"
#include "TBStopwatch.h"
#include "TBTHashtable.h"
#include "TBTList.h"
#include "TBUIPWidget.h"

#include "TBUIPFloatingEditor.h"

class TBUIPScrollBar;

// One row: TBUIPList::Item. The data is the owner's; the list never reads it.
struct TBUIPListItem
{
    TBString text;
    R<TBObject> data;
};
TB_RELOCATABLE(TBUIPListItem);

class TBUIPList : public TBUIPWidget
{
    TB_CLASS(TBUIPList, TBUIPWidget)
public:
    typedef TBUIPListItem Item;

    enum SelectionMode
    {
        SelectNone = 0,
        SelectSingle = 1,
        SelectMultiple = 2, // any other value too
    };

    // The row height is the height of "X" in the default style font, plus 4.
    TBUIPList(TBString const& name, R<TBWUIContainer> const& parent);
    // Deletes an open rename editor.
    ~TBUIPList() override;

    static TBEvent EventSelection();
    static TBEvent EventAction();
    static TBEvent EventRenamed();

    // With visible rows >= 0: (minimum width, rows x row height); else the widest text + 8 by
    // the rows' height, (0, 0) without items.
    TBVector2 GetMinSize() override;
    using TBUIPWidget::GetMinSize;
    // The scroll bar's range follows the rows; its position and the offset stay.
    void OnRectChanged() override;
    void OnEnter() override;
    void OnLeave() override;
    void OnMoveOver(TBPoint2 const& point) override;
    void OnPressed(TBPoint2 const& point) override;
    void OnClick(TBPoint2 const& point) override;
    // To the scroll bar when there is one.
    void OnWheel(TBPoint2 const& point, float delta) override;
    // Action, whatever the point and mode.
    void OnDoubleClick(TBPoint2 const& point) override;
    void Paint(TBUIPainter& painter) override;

    // Replaces the rows; the selection and the hovered row (row indexes) are emptied.
    void SetItems(TBTList<Item> const& items);
    TBTList<Item> const& GetItems() const { return m_items; }
    void SetColors(TBUIColor const& background, TBUIColor const& text);
    void SetSelectionMode(i32 mode);
    // Negative: the minimum size follows the content.
    void SetVisibleRows(i32 rows);
    void SetMinimumWidth(float width);
    // Pixels scrolled from the top, not clamped; redraws on a change.
    void SetScrollOffset(float offset);
    float GetScrollOffset() const { return m_scrollOffset; }
    // The vertical bar whose range follows the rows: its drag scrolls, the wheel goes to it.
    // Returns 0.
    u32 SetScrollBar(R<TBUIPScrollBar> const& scrollBar);
    R<TBUIPScrollBar> const& GetScrollBar() const { return m_scrollBar; }
    // The selected row indexes.
    TBTHashtable<TBInteger> const& GetSelection() const { return m_selection; }
    i32 GetHoveredRow() const { return m_hoveredRow; }
    float GetRowHeight() const { return m_rowHeight; }
    // Truncated toward zero, not bounded by the row count.
    i32 RowAt(TBPoint2 const& point) const;
    // The open rename editor, or null.
    TBUIPFloatingEditor* GetEditor() const { return m_editor.Get(); }

private:
    void _OpenEditor(i32 row);
    void _OnEditorLosedFocus(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);
    void _OnScrollBarDrag(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);
    void _UpdateRange();

    TBTList<Item> m_items;
    TBUIColor m_background;
    TBUIColor m_textColor;
    float m_minWidth;
    float m_scrollOffset;
    i32 m_visibleRows;
    i32 m_selectionMode;
    TBTHashtable<TBInteger> m_selection;
    float m_rowHeight;
    i32 m_hoveredRow;
    TBObjectDeleteHandler<TBUIPFloatingEditor> m_editor;
    R<TBUIPScrollBar> m_scrollBar;
    u32 m_scrollBarDrag;
};
