// The grid engine: places named items in columns and rows sized from the items' minimum
// sizes, fixed sizes and stretch weights. It knows its items only through five operations
// over (item list, index) that TBTUILayoutGrid<T> provides for a list of T.
#pragma once

#include "TBObject.h"
#include "TBRect.h"
#include "TBString.h"
#include "TBTDictionary.h"
#include "TBTList.h"
#include "TBTypes.h"
#include "TBVector2.h"

class TBUILayoutGrid : public TBObject
{
    TB_CLASS(TBUILayoutGrid, TBObject)
public:
    // Anchor flags of a constraint: both flags of an axis fill the cell on that axis,
    // neither centres the item.
    enum : int
    {
        AnchorLeft = 1,
        AnchorRight = 2,
        AnchorTop = 4,
        AnchorBottom = 8,
        AnchorFill = 15,
    };

    // A column or row index range wider than this fails the build with "BuildGrid.TooLarge":
    // indexes come from layout files, and the grid holds one float per index in between.
    static constexpr i64 kMaxLines = 4096;

    struct Margins
    {
        Margins() : left(0.0f), right(0.0f), top(0.0f), bottom(0.0f) {}
        explicit Margins(float all) : left(all), right(all), top(all), bottom(all) {}
        Margins(float l, float r, float t, float b) : left(l), right(r), top(t), bottom(b) {}

        float left;
        float right;
        float top;
        float bottom;
    };

    // The placement of one named item. Cell margins are fractions of the cell's size.
    struct Constraint
    {
        Constraint() : column(0), row(0), columnSpan(1), rowSpan(1), flags(0) {}

        i32 column;
        i32 row;
        i32 columnSpan;
        i32 rowSpan;
        i32 flags;
        Margins margins;
    };

    // Kept per row or column for the layout's users; the engine itself never reads it.
    enum Break : i32
    {
        BreakNeutral = 0,
        BreakAlways = 1,
        BreakNever = 2,
    };

    // The last computed grid: one width per column from firstColumn on, one height per row.
    struct Grid
    {
        Grid() : firstColumn(0), firstRow(0), columnCount(0), rowCount(0) {}

        void Allocate(i32 firstColumn, i32 columnCount, i32 firstRow, i32 rowCount);
        void Reset();
        float GetWidth() const;
        float GetHeight() const;

        TBTList<TBFloat> widths;
        TBTList<TBFloat> heights;
        i32 firstColumn;
        i32 firstRow;
        i32 columnCount;
        i32 rowCount;
    };

    TBUILayoutGrid();
    ~TBUILayoutGrid() override;

    // Creates or replaces the item's constraint. Returns 0.
    u32 SetConstraint(TBString const& name, int flags, int column, int row, int columnSpan, int rowSpan,
                      Margins const& margins);
    // The outputs stay unchanged when the name has no constraint. Return 0.
    u32 GetConstraint(TBString const& name, int& flags, int& column, int& row, int& columnSpan,
                      int& rowSpan) const;
    u32 GetConstraint(TBString const& name, Constraint& constraint) const;

    void SetMargin(Margins const& margin) { m_margin = margin; }
    Margins const& GetMargin() const { return m_margin; }
    void SetInset(Margins const& inset) { m_inset = inset; }
    Margins const& GetInset() const { return m_inset; }

    void SetColumnWeight(int column, float weight) { m_columnWeights.Set(column, weight); }
    void SetRowWeight(int row, float weight) { m_rowWeights.Set(row, weight); }
    float GetColumnWeight(int column) const { return m_columnWeights.Get(column); }
    float GetRowWeight(int row) const { return m_rowWeights.Get(row); }
    // Fixed sizes; exactly -1 removes the entry.
    void SetColumnWidth(int column, float width);
    void SetRowHeight(int row, float height);

    void SetBreak(int index, Break value) { m_breaks.Set(index, value); }
    Break GetBreak(int index) const { return m_breaks.Get(index); }

    // The cell whose width / height keeps the ratio; a ratio <= 0 (or NaN) switches it off.
    void SetRatioCell(int column, int row, float ratio);

    // Sizes the grid over the items that take part, the weights and the fixed sizes; with no
    // items the grid stays as it was. Fails with "BuildGrid.TooLarge" when a range exceeds
    // MaxLines (the grid stays as it was).
    [[nodiscard]] u32 BuildGrid(void const* items, int count, Grid& grid) const;
    // Fills the widths and heights of a built grid; a target (may be null) is shared out by
    // the weights. Returns 0.
    u32 FillGrid(float const* targetWidth, float const* targetHeight, void const* items, int count,
                 Grid& grid) const;
    // Computes the grid for the rectangle and gives every item that takes part its rectangle.
    // Stops at once when an item's SetItemRect deletes this layout.
    [[nodiscard]] u32 Layout(void const* items, int count, TBRect const& rect);

    // A span of cells in the last grid, relative to the layout rectangle's origin, with the
    // outer half margins added at the grid's edges.
    TBRect GetCellRect(int column, int row, int columnCount, int rowCount) const;
    // Appends the last grid's widths and heights, the outer ones with the inset added.
    u32 GetCellSizes(TBTList<TBFloat>& widths, int& firstColumn, TBTList<TBFloat>& heights,
                     int& firstRow) const;

    Grid const& GetGrid() const { return m_grid; }

protected:
    virtual TBString GetItemName(void const* items, int index) const = 0;
    // 0 = hidden.
    virtual u32 IsItemVisible(void const* items, int index) const = 0;
    virtual TBVector2 GetItemMinSize(void const* items, int index) const = 0;
    // The minimum size when the item gets that width; its height is what the grid uses.
    virtual TBVector2 GetItemMinSizeForWidth(void const* items, int index, float width) const = 0;
    virtual void SetItemRect(void const* items, int index, TBRect const& rect) = 0;

private:
    struct Member
    {
        i32 index;
        Constraint constraint;
    };

    void _GetMembers(void const* items, int count, TBTList<Member>& members) const;
    void _FillColumns(float const* target, void const* items, TBTList<Member> const& members,
                      Grid& grid) const;
    void _FillRows(float const* target, void const* items, TBTList<Member> const& members, Grid& grid) const;
    void _FitRatioCell(Grid& grid) const;

    i32 m_ratioColumn;
    i32 m_ratioRow;
    float m_ratio;
    Margins m_margin;
    Margins m_inset;
    TBTDictionary<TBString, Constraint> m_constraints;
    TBTDictionary<TBInteger, TBFloat> m_columnWeights;
    TBTDictionary<TBInteger, TBFloat> m_rowWeights;
    TBTDictionary<TBInteger, TBFloat> m_columnWidths;
    TBTDictionary<TBInteger, TBFloat> m_rowHeights;
    TBTDictionary<TBInteger, Break> m_breaks;
    Grid m_grid;
};

TB_RELOCATABLE(TBUILayoutGrid::Grid);

// The grid engine over a TBTList<T>. Its users define the five item operations for their T
// by explicit specialisation, declared next to the T, e.g.
//     template <> TBString TBTUILayoutGrid<R<TBWUIWidget> >::GetItemName(void const*, int) const;
template <class T> class TBTUILayoutGrid : public TBUILayoutGrid
{
public:
    [[nodiscard]] u32 BuildGrid(TBTList<T> const& items, Grid& grid) const
    {
        return TBUILayoutGrid::BuildGrid(&items, items.GetCount(), grid);
    }
    u32 FillGrid(float const* targetWidth, float const* targetHeight, TBTList<T> const& items,
                 Grid& grid) const
    {
        return TBUILayoutGrid::FillGrid(targetWidth, targetHeight, &items, items.GetCount(), grid);
    }
    [[nodiscard]] u32 Layout(TBTList<T> const& items, TBRect const& rect)
    {
        return TBUILayoutGrid::Layout(&items, items.GetCount(), rect);
    }

protected:
    // The list element, or null when a callback has shortened the list meanwhile.
    static T const* _GetItem(void const* items, int index)
    {
        TBTList<T> const& list = *static_cast<TBTList<T> const*>(items);
        return index >= 0 && index < list.GetCount() ? &list[index] : nullptr;
    }

    TBString GetItemName(void const* items, int index) const override;
    u32 IsItemVisible(void const* items, int index) const override;
    TBVector2 GetItemMinSize(void const* items, int index) const override;
    TBVector2 GetItemMinSizeForWidth(void const* items, int index, float width) const override;
    void SetItemRect(void const* items, int index, TBRect const& rect) override;
};
