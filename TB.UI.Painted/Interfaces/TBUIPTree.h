// A hierarchy of opaque objects shown as a drill-down list: one row for every object of a path
// from an outermost object down to the one looked into, then one row for each of its children.
// A click in a child's expander zone (or a double click on a child that has children) appends
// it to the path; a click on a path row cuts the path back to it. One object is selected at a
// time (Click announces a change) and is renamed in place on a slow second click. Everything
// shown comes from the owned data source.
#pragma once

#include "TBObjectDeleteHandler.h"
#include "TBTList.h"
#include "TBUIPControl.h"

class TBUIImage;
class TBUIPScrollBar;
#include "TBUIPFloatingEditor.h"

// What the tree shows of its objects; the owner subclasses it.
class TBUIPTreeSource : public TBObject
{
    TB_CLASS(TBUIPTreeSource, TBObject)
public:
    TBUIPTreeSource();
    ~TBUIPTreeSource() override;

    // The row text, and the first text of a rename.
    virtual TBString GetText(R<TBObject> const& object);
    // Drawn before the text; null for none.
    virtual R<TBUIImage> GetIcon(R<TBObject> const& object);
    // Appends the children to the (empty) list: the child rows, and whether a child has an
    // expander.
    virtual void GetChildren(R<TBObject> const& object, TBTList<R<TBObject>>& children);
    // Called for every row while it is painted, after GetText and GetIcon.
    virtual void Prepare(R<TBObject> const& object);
    // Commits a rename.
    virtual void SetText(R<TBObject> const& object, TBString const& text);
};

class TBUIPTree : public TBUIPControl
{
    TB_CLASS(TBUIPTree, TBUIPControl)
public:
    static constexpr char16_t kExpanderImage[] = u"Icons/MoreH.png";
    static constexpr char16_t kPathRowImage[] = u"Icons/ArrowDown.png";

    // Measures the row height; the first tree loads the two shared pictures.
    TBUIPTree(TBString const& name, R<TBWUIContainer> const& parent);
    // Deletes the data source and an open rename editor.
    ~TBUIPTree() override;

    // Minimum width by the visible rows' height (all rows shown when that count is negative).
    TBVector2 GetMinSize() override;
    using TBUIPControl::GetMinSize;
    // After the control's attributes: "Editable", on only for exactly "true".
    [[nodiscard]] u32 Init(TBXmlDom const& element) override;
    void OnRectChanged() override;
    void OnLeave() override;
    void OnMoveOver(TBPoint2 const& point) override;
    // To the scroll bar when there is one.
    void OnWheel(TBPoint2 const& point, float delta) override;
    void OnClick(TBPoint2 const& point) override;
    void OnDoubleClick(TBPoint2 const& point) override;
    void Paint(TBUIPainter& painter) override;

    // Keeps the offset within [0, content - visible] and the scroll bar in step. Returns 0.
    u32 UpdateScroll();

    // Owned from now on; the one held before is deleted.
    void SetSource(TBUIPTreeSource* source);
    TBUIPTreeSource* GetSource() const { return m_source; }
    void SetPath(TBTList<R<TBObject>> const& path);
    TBTList<R<TBObject>> const& GetPath() const { return m_path; }
    void SetSelected(R<TBObject> const& object);
    R<TBObject> const& GetSelected() const { return m_selected; }
    void SetMinimumWidth(float width);
    // Negative: all rows currently shown.
    void SetVisibleRows(i32 rows);
    void SetEditable(bool editable) { m_editable = editable ? 1 : 0; }
    bool IsEditable() const { return m_editable != 0; }
    float GetScrollOffset() const { return m_scrollOffset; }
    // Pixels from the top; UpdateScroll keeps them in range, and the bar follows.
    void SetScrollOffset(float offset);
    // The vertical bar kept in step with the rows: its drag scrolls, the wheel goes to it.
    // Returns 0.
    u32 SetScrollBar(R<TBUIPScrollBar> const& scrollBar);
    R<TBUIPScrollBar> const& GetScrollBar() const { return m_scrollBar; }
    i32 GetHoveredRow() const { return m_hoveredRow; }
    float GetRowHeight() const { return m_rowHeight; }
    // Truncated toward zero.
    i32 RowAt(TBPoint2 const& point) const;
    // The open rename editor, or null.
    TBUIPFloatingEditor* GetEditor() const { return m_editor.Get(); }
    // The children of the last path object; none without a path or a source.
    void GetChildRows(TBTList<R<TBObject>>& children);

private:
    void _PaintRow(TBUIPainter& painter, R<TBObject> const& object, i32 row, bool pathRow, float w);
    void _CutPath(i32 count);
    void _Select(R<TBObject> const& object);
    void _OpenEditor(i32 row);
    void _OnEditorLosedFocus(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);
    float _ContentHeight();
    void _OnScrollBarDrag(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);

    float m_scrollOffset;
    int m_editable;
    float m_minWidth;
    i32 m_visibleRows;
    i32 m_hoveredRow;
    R<TBObject> m_selected;
    float m_rowHeight;
    TBUIPTreeSource* m_source;
    TBTList<R<TBObject>> m_path;
    TBObjectDeleteHandler<TBUIPFloatingEditor> m_editor;
    R<TBUIPScrollBar> m_scrollBar;
    u32 m_scrollBarDrag;
};
