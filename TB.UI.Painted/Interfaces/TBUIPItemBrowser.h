// The list of documents: items named by URL shown as rows of a details table or as a grid of
// thumbnail cells, with selection, activation, sorting by a header click, dragging and renaming
// in place. Every text, icon and thumbnail comes from the item view; the browser keeps the URLs
// and a cache per URL shown. Only the rows or cells in view are measured, asked for and drawn,
// and an item is made when it is first shown, so a frame, and the first paint after a rebuild,
// cost about the same at 100,000 items as at one screenful.
#pragma once

#include "TBEvent.h"
#include "TBObjectDeleteHandler.h"
#include "TBRect.h"
#include "TBString.h"
#include "TBTDictionary.h"
#include "TBTHashtable.h"
#include "TBTList.h"
#include "TBTimer.h"
#include "TBUIColor.h"
#include "TBUIImage.h"
#include "TBUILayoutGrid.h"
#include "TBUIPItemView.h"
#include "TBUIPStyleKey.h"
#include "TBUIPWidget.h"
#include "TBVector2.h"

class TBUIPFloatingEditor;
class TBUIPScrollBar;
class TBUIPainter;
class TBXmlDom;

class TBUIPItemBrowser : public TBUIPWidget
{
    TB_CLASS(TBUIPItemBrowser, TBUIPWidget)
public:
    // View modes.
    static constexpr int kModeDetails = 1;
    static constexpr int kModeTiles = 2;
    static constexpr int kModeThumbnails = 3;

    // What the browser knows of one listed URL, kept while the URL stays listed.
    struct Item
    {
        TBString url;
        TBString name;
        TBString details;
        // Owned by the thumbnail loader: reads null once the loader drops it.
        R<TBUIImage> thumbnail;
        R<TBUIImage> icon;
        // The row or cell of the last paint; it counts only while paintStamp is the browser's.
        TBRect rect;
        u32 paintStamp = 0;
        TBTimer fade = TBTimer(kFadeMilliseconds);
        // Whether the fade started when the thumbnail arrived is still to be drawn.
        bool fading = false;
        int state = 0;
    };

    // A named box of a thumbnail cell's grid layout.
    class GraphicItem : public TBObject
    {
        TB_CLASS_NAMED(GraphicItem, TBObject, u"TBUIPItemBrowser::GraphicItem")
    public:
        GraphicItem(TBString const& itemName, TBVector2 const& size) : name(itemName), minSize(size) {}
        // Both components rounded up.
        TBVector2 GetMinSize() const;

        TBString name;
        TBVector2 minSize;
        TBRect rect = TBRect::Empty();
    };

    // A hit: an item, a column header or nothing.
    struct PickInfo
    {
        static constexpr int kKindItem = 0;
        static constexpr int kKindHeader = 1;
        static constexpr int kKindNothing = 2;

        int kind = kKindNothing;
        int index = -1;
        TBString column;
    };

    static constexpr u32 kFadeMilliseconds = 500;

    // What the browser reads under its style class.
    struct StyleKeys
    {
        static constexpr char16_t kStyleClass[] = u"itembrowser";
        static constexpr char16_t kShiny[] = u"shiny";
        static constexpr char16_t kFont[] = u"font";
        static constexpr char16_t kPrehighlightColor[] = u"prehighlight-color";
        static constexpr char16_t kHighlightColor[] = u"highlight-color";
        static constexpr char16_t kThumbnailBackgroundColor[] = u"color-thumbnail-background";
        static constexpr char16_t kViewColor[] = u"view-color";
        static constexpr char16_t kViewTextColor[] = u"viewText-color";
        static constexpr char16_t kViewTextHighlightColor[] = u"viewTextHighlight-color";
        static constexpr char16_t kViewTextPrehighlightColor[] = u"viewTextPrehighlight-color";
        static constexpr char16_t kNameAttach[] = u"name-attach";
        static constexpr char16_t kDetailsAttach[] = u"details-attach";
        static constexpr char16_t kTextColor[] = u"color-text";
        static constexpr char16_t kDetailsColor[] = u"color-details";
        static constexpr TBUIPStyleKey kTable[] = {
            {u"", kShiny, TBUIPStyleKey::Kind::Flag, true},
            {u"", kFont, TBUIPStyleKey::Kind::Font, true},
            {u"", kPrehighlightColor, TBUIPStyleKey::Kind::Color, true},
            {u"", kHighlightColor, TBUIPStyleKey::Kind::Color, true},
            {u"", kThumbnailBackgroundColor, TBUIPStyleKey::Kind::Color, true},
            {u"", kViewColor, TBUIPStyleKey::Kind::Color, true},
            {u"", kViewTextColor, TBUIPStyleKey::Kind::Color, true},
            {u"", kViewTextHighlightColor, TBUIPStyleKey::Kind::Color, true},
            {u"", kViewTextPrehighlightColor, TBUIPStyleKey::Kind::Color, true},
            {u"", kNameAttach, TBUIPStyleKey::Kind::Alignment, true},
            {u"", kDetailsAttach, TBUIPStyleKey::Kind::Alignment, true},
            {u"", kTextColor, TBUIPStyleKey::Kind::Color, true},
            {u"", kDetailsColor, TBUIPStyleKey::Kind::Color, true},
        };
    };

    TBUIPItemBrowser(TBString const& name, R<TBWUIContainer> const& parent);
    // Deletes the item view and an open rename editor; the thumbnails stay the loader's.
    ~TBUIPItemBrowser() override;

    static TBEvent EventMoveOver();
    static TBEvent EventSelection();
    static TBEvent EventActivation();
    static TBEvent GetSelectionEvent() { return EventSelection(); }

    // ---- Toolkit and painted operations
    TBVector2 GetMinSize() override;
    using TBUIPWidget::GetMinSize;
    void SetVisible(bool visible) override;
    // "ViewMode", the flags, the colours, "thumbnail-size", "display-size" and "shiny"; 1 when
    // the base fails or a colour attribute does not parse (the later ones are then not read).
    [[nodiscard]] u32 Init(TBXmlDom const& element) override;
    void OnRectChanged() override;
    TBString GetStyleName() override;
    TBString GetDescription(TBPoint2 const& point) override;
    void OnLeave() override;
    void OnMoveOver(TBPoint2 const& point) override;
    void OnWheel(TBPoint2 const& point, float delta) override;
    void OnClick(TBPoint2 const& point) override;
    void OnRightClick(TBPoint2 const& point) override;
    void OnDoubleClick(TBPoint2 const& point) override;
    void OnSlowDoubleClick(TBPoint2 const& point) override;
    void OnDragStart(TBPoint2 const& point) override;
    void OnDragEnd(TBPoint2 const& start, TBVector2 const& delta) override;
    void Paint(TBUIPainter& painter) override;
    // 1 Details, 2 Tiles, 3 Thumbnails: the cell geometry, then a rebuild that drops the
    // selection. The same mode changes nothing. Returns 0.
    virtual u32 SetViewMode(int mode);

    // ---- Content
    // A copy of the URLs, rebuilt without a Selection event. Returns 0.
    u32 SetItems(TBTList<TBString> const& items);
    // Takes ownership; the view it replaces is deleted. Returns 0.
    u32 SetItemView(R<TBUIPItemView> const& view);
    TBUIPItemView* GetItemView() const { return m_itemView.Get(); }
    // Rebuilds the shown list from all items: sorted, the items of URLs no longer listed dropped
    // (an item, with its name, is made when its URL is first shown and kept while it stays
    // listed), the selection emptied (Selection fired when notify and something was selected),
    // the scroll range set.
    void Refresh(bool notify);
    TBTList<TBString> const& GetShownItems() const { return m_shownItems; }
    // The cached item of a URL, or null when it was not shown since it was listed.
    Item const* GetItem(TBString const& url) const;
    // The number of items cached: one per listed URL shown since it was listed.
    i32 GetCachedItemCount() const { return m_items.GetCount(); }
    // The item's row or cell of the last paint; empty when it was not painted.
    TBRect GetItemRect(TBString const& url) const;

    // ---- Configuration
    int GetViewMode() const { return m_viewMode; }
    void SetThumbnailSize(TBVector2 const& size);
    TBVector2 const& GetThumbnailSize() const { return m_thumbnailSize; }
    // The minimum size that shows columns x rows cells (Thumbnails), else width x rows lines.
    u32 SetDisplaySize(int columns, int rows);
    // "" is the name column; a negative width is flexible (its magnitude plus a share of the
    // spare width), 0 or none is 50. Returns 0.
    u32 SetColumnWidth(TBString const& column, float width);
    u32 SetSortable(bool sortable);
    void SetHeaderVisible(bool visible);
    // The external vertical scroll bar: its drag scrolls, and it gets the range. Returns 0.
    u32 SetScrollBar(R<TBUIPScrollBar> const& scrollBar);
    // Only this URL selected (no event) and scrolled into view when it is shown. Returns 0.
    u32 Select(TBString const& url);
    // The one selected URL; empty when none or several are selected.
    TBString GetSelectedItem() const;
    TBTHashtable<TBString> const& GetSelection() const { return m_selection; }
    void SetHighlightColor(TBUIColor const& color);
    void SetThumbnailBackgroundColor(TBUIColor const& color);
    void SetPrehighlightColor(TBUIColor const& color);
    void SetViewColor(TBUIColor const& color);
    void SetViewTextColor(TBUIColor const& color);
    void SetViewTextPrehighlightColor(TBUIColor const& color);
    void SetViewTextHighlightColor(TBUIColor const& color);
    void SetLabelsVisible(bool visible) { m_labelsVisible = visible; }
    void SetDetailsVisible(bool visible) { m_detailsVisible = visible; }
    void SetBorderVisible(bool visible) { m_borderVisible = visible; }
    void SetRenameAllowed(bool allowed) { m_renameAllowed = allowed; }

    // ---- Geometry
    // The scroll range from the item count and the widget's size, the offset clamped into it.
    void UpdateScroll();
    // Scrolls so that the item at this index of the shown list is in view.
    void ScrollTo(int index);
    // The actual widths of the name column and the item view's columns for the widget's width.
    void ComputeColumns();
    // The hit at a widget point, from the rectangles of the last paint.
    PickInfo Pick(TBPoint2 const& point);

    float GetScrollOffset() const { return m_scrollOffset; }
    TBVector2 const& GetCellSize() const { return m_cellSize; }
    TBVector2 const& GetGap() const { return m_gap; }
    float GetLineHeight() const { return m_lineHeight; }
    TBTDictionary<TBString, TBFloat> const& GetColumnWidths() const { return m_actualWidths; }
    TBString const& GetHoveredItem() const { return m_hoveredItem; }
    bool IsShiny() const { return m_shiny; }
    TBUIColor const& GetViewColor() const { return m_viewColor; }
    // The open rename editor, or null.
    TBUIPFloatingEditor* GetRenameEditor() const;

    // The stand-in of every missing thumbnail: "Icons/NoThumbnail.png", loaded once.
    static R<TBUIImage> GetNoThumbnailImage();

protected:
    // The cell geometry of a mode; the skinned browser gives the details view its own gaps.
    void SetGeometry(TBVector2 const& cell, TBVector2 const& gap);
    void SetLineHeight(float height) { m_lineHeight = height; }
    // A new paint: the rectangles of the previous one stop counting.
    void BeginPaint();
    void PaintDetails(TBUIPainter& painter);
    void PaintThumbnails(TBUIPainter& painter);
    void EnsureItemView();

    bool m_labelsVisible;
    bool m_detailsVisible;
    bool m_borderVisible;
    bool m_addToSelection;
    bool m_headerVisible;
    int m_viewMode;
    bool m_shiny;
    TBVector2 m_minSize;
    TBString m_nameColumnTitle;

private:
    // The number of thumbnail columns for the widget's width, at least 1.
    int _GetColumnCount() const;
    // The item of a shown index, made when it is first asked for; null outside the list.
    Item* _GetShownItem(int index);
    void _SelectOnly(TBString const& url);
    // Deletes the items of URLs no longer listed and renumbers the slots.
    void _DropUnlistedItems();
    void _OnScrollBarDrag(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);
    void _OnRenameEnd(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);
    void _ReadStyleColors();
    void _PaintThumbnailCell(TBUIPainter& painter, Item& item, TBRect const& cell, float width, float height);

    TBObjectDeleteHandler<TBUIPItemView> m_itemView;
    float m_scrollOffset;
    TBTList<TBString> m_shownItems;
    // The owner's URLs; empty while m_allShown says the shown list holds them in their order.
    TBTList<TBString> m_allItems;
    bool m_allShown;
    // One item per listed URL shown, owned; a rebuild drops those of URLs that left the list and
    // renumbers the slots.
    TBTList<Item*> m_items;
    TBTDictionary<TBString, i32> m_itemSlots;
    TBTHashtable<TBString> m_selection;
    TBString m_hoveredItem;
    TBRect m_hoveredRect;
    TBVector2 m_cellSize;
    TBVector2 m_thumbnailSize;
    TBVector2 m_gap;
    float m_lineHeight;
    R<TBUIPScrollBar> m_scrollBar;
    u32 m_scrollBarDrag;
    TBTDictionary<TBString, TBFloat> m_columnWidths;
    TBTDictionary<TBString, TBFloat> m_actualWidths;
    TBUIColor m_prehighlightColor;
    TBUIColor m_highlightColor;
    TBUIColor m_thumbnailBackgroundColor;
    TBUIColor m_viewColor;
    TBUIColor m_viewTextColor;
    TBUIColor m_viewTextHighlightColor;
    TBUIColor m_viewTextPrehighlightColor;
    bool m_sortable;
    TBString m_sortColumn;
    int m_sortOrder;
    bool m_renameAllowed;

    // Bumped by each paint; an item's rectangle counts while its stamp equals it.
    u32 m_paintStamp;
    // The shown indexes whose rectangles the last paint set, in display order.
    TBTList<i32> m_painted;
    // The open rename editor, deleted with the browser.
    R<TBUIPFloatingEditor> m_renameEditor;
};

template <>
TBString TBTUILayoutGrid<R<TBUIPItemBrowser::GraphicItem>>::GetItemName(void const* items, int index) const;
template <>
u32 TBTUILayoutGrid<R<TBUIPItemBrowser::GraphicItem>>::IsItemVisible(void const* items, int index) const;
template <>
TBVector2 TBTUILayoutGrid<R<TBUIPItemBrowser::GraphicItem>>::GetItemMinSize(void const* items,
                                                                            int index) const;
template <>
TBVector2 TBTUILayoutGrid<R<TBUIPItemBrowser::GraphicItem>>::GetItemMinSizeForWidth(void const* items,
                                                                                    int index,
                                                                                    float width) const;
template <>
void TBTUILayoutGrid<R<TBUIPItemBrowser::GraphicItem>>::SetItemRect(void const* items, int index,
                                                                    TBRect const& rect);
