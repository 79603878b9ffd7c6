// A painted container that lays its content out at its own width and natural height, cuts it
// into pages no taller than itself without cutting an unbreakable child (the grid's row break
// marks, the widgets' "breakable" flag and breakable nested containers decide), and shows one
// page at a time. Changes of the page count and of the current page raise events.
#pragma once

#include "TBUIPContainer.h"
#include "TBVector2.h"

class TBUIPPageContainer : public TBUIPContainer
{
    TB_CLASS(TBUIPPageContainer, TBUIPContainer)
public:
    // Pages are at least this tall, whatever the container's height.
    static constexpr float kMinPageHeight = 5.0f;
    // The height the container asks its parent for.
    static constexpr float kMinHeight = 10.0f;
    // More pages than anyone leafs through; the content beyond them joins the last page.
    static constexpr i32 kMaxPages = 100000;

    TBUIPPageContainer(TBString const& name, R<TBWUIContainer> const& parent);
    ~TBUIPPageContainer() override;

    static TBEvent EventPageCountChanged();
    static TBEvent EventCurrentPageChanged();

    // The content's, with the height 10.
    TBVector2 GetMinSize() override;
    TBVector2 GetMinSize(float width) override;
    void OnRectChanged() override;
    // The own width and the content's natural height for it.
    TBVector2 GetContainerSize() override;
    void OnLayout() override;
    void Paint(TBUIPainter& painter) override;
    R<TBUIPWidget> PickAt(TBPoint2 const& point, TBPoint2& local, u32 mask) override;

    // Cuts the content into pages anew; fires PageCountChanged when the count changed and
    // CurrentPageChanged when the current page had to move.
    void Paginate();
    // The end of the page that starts at top, at most at bottom, in the container's content
    // coordinates; clean is false when no child allows a break there.
    static float FindPageBreak(TBWUIContainer& container, float top, float bottom, bool& clean);

    i32 GetPageCount() const { return m_pageHeights.GetCount(); }
    TBTList<float> const& GetPageHeights() const { return m_pageHeights; }
    i32 GetCurrentPage() const { return m_currentPage; }
    // Clamped to the pages; a change redraws and fires CurrentPageChanged.
    void SetCurrentPage(i32 page);
    // The content's y where a page starts.
    float GetPageTop(i32 page) const;

private:
    i32 m_currentPage;
    TBTList<float> m_pageHeights;
    u32 m_firingCount;
};
