// Tabs over the pages of another container: one tab per child of the target, titled by the
// translated "<child name>/Title". A click on a tab leaves only that child visible and posts
// "TabChanged". The look is built in (the default tab pictures, the style's text colours) and
// a look file in the form of the tab strip's can replace it.
#pragma once

#include "TBUIPTabs.h"

// One tab of a tab container: the page's title, the page and its place.
struct TBUIPTabContainerTab
{
    TBString title;
    R<TBWUIWidget> widget;
    TBRect rect;
};
TB_RELOCATABLE(TBUIPTabContainerTab);

class TBUIPTabContainer : public TBUIPControl
{
    TB_CLASS(TBUIPTabContainer, TBUIPControl)
public:
    // The records normal, first and last as the strip has them; the align bits are not used.
    typedef TBUIPTabs::Look Look;

    typedef TBUIPTabContainerTab Tab;

    TBUIPTabContainer(TBString const& name, R<TBWUIContainer> const& parent);
    ~TBUIPTabContainer() override;

    static TBEvent EventTabChanged();

    // (0, 0) without a target or pages; else the titles measured in the inactive fonts laid
    // end to end. The pictures do not count.
    TBVector2 GetMinSize() override;
    using TBUIPControl::GetMinSize;
    // "look" after the control's attributes: a look file that does not open or parse, or whose
    // style does not parse, fails with its record.
    [[nodiscard]] u32 Init(TBXmlDom const& element) override;
    // "tabs".
    TBString GetStyleName() override;
    void OnLeave() override;
    void OnMoveOver(TBPoint2 const& point) override;
    // Shows the clicked tab's page only and posts "TabChanged", also for the page already shown.
    void OnClick(TBPoint2 const& point) override;
    void Paint(TBUIPainter& painter) override;

    // The container whose children are the pages; a target deleted later leaves no tabs.
    void SetTarget(R<TBWUIContainer> const& target);
    R<TBWUIContainer> const& GetTarget() const { return m_target; }
    Look const& GetLook() const { return m_look; }
    // The tabs of the last paint, in page order.
    TBTList<Tab> const& GetTabs() const { return m_tabs; }
    R<TBWUIWidget> const& GetOver() const { return m_over; }
    // The page whose tab of the last paint holds the point (edges included); null when none.
    R<TBWUIWidget> TabAt(TBPoint2 const& point);
    // The translated "<name>/Title" of a page, else its name.
    TBString GetTitle(R<TBWUIWidget> const& page);

private:
    // The tab's (length, thickness) from its title.
    TBVector2 _TabSize(Look::TabLook const& record, TBString const& title);

    Look m_look;
    R<TBWUIContainer> m_target;
    TBTList<Tab> m_tabs;
    R<TBWUIWidget> m_over;
};
