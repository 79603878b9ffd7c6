// The tab strip across the top of a window: task buttons on the left (toggled by a click),
// one tab per open object with its title (the tab under the pointer shows a close cross), and
// right-hand buttons at the right end, over a glossy strip with a shadow below it. It reports
// through four events: a tab activated, a tab's cross clicked, a task button toggled and a
// right-hand button clicked (posted on the button's own target).
#pragma once

#include "TBObjectCounterHandler.h"
#include "TBUIPWidget.h"

class TBUIImage;
class TBWUIMenu;

// A task or right-hand button of a tab frame.
struct TBWUITabFrameButton
{
    // Drawn, and compared with the active name.
    TBString text;
    TBString toolTip;
    // Drawn instead of the text when set; the frame keeps it.
    TBObjectCounterHandler<TBUIImage> image;
    // Task buttons: popped up by a click instead of the toggle; may be null.
    R<TBWUIMenu> menu;
    // Right-hand buttons: what "RightButton" is posted on.
    R<TBEventSource> target;
};
TB_RELOCATABLE(TBWUITabFrameButton);

// An open object of a tab frame and its title.
struct TBWUITabFrameTab
{
    R<TBObject> object;
    TBString title;
};
TB_RELOCATABLE(TBWUITabFrameTab);

class TBWUITabFrame : public TBUIPWidget
{
    TB_CLASS(TBWUITabFrame, TBUIPWidget)
public:
    typedef TBWUITabFrameButton Button;
    typedef TBWUITabFrameTab Tab;

    TBWUITabFrame(TBString const& name, R<TBWUIContainer> const& parent);
    ~TBWUITabFrame() override;

    static TBEvent EventTabActivation();
    static TBEvent EventCloseTab();
    static TBEvent EventTaskButton();
    static TBEvent EventRightButton();

    // (20, strip height + shadow height).
    TBVector2 GetMinSize() override;
    using TBUIPWidget::GetMinSize;
    // The hovered item's tip: a task button's, a tab's title; nothing for the others.
    TBString GetDescription(TBPoint2 const& point) override;
    void OnLeave() override;
    void OnMoveOver(TBPoint2 const& point) override;
    // By the item under the point: a task button with a menu pops it up under itself (not again
    // within 0.1 s of the last one), one without toggles the active name and posts
    // "TaskButton"; a tab becomes current and fires "TabActivation", then "CloseTab" when the
    // point is on its cross; a right-hand button posts "RightButton" on its target.
    void OnClick(TBPoint2 const& point) override;
    void Paint(TBUIPainter& painter) override;

    // ---- Items
    // Item indices: the task buttons, then the tabs, then the right-hand buttons.
    i32 GetItemCount() const;
    // Ownership of the image (may be null: a text button) passes to the frame; the menu is
    // observed.
    void AddTaskButton(TBString const& text, TBString const& toolTip, TBUIImage* image,
                       R<TBWUIMenu> const& menu = R<TBWUIMenu>());
    // 1 when no task button has that text.
    u32 RemoveTaskButton(TBString const& text);
    // The active name follows a renamed active button. 1 when no task button has that text.
    u32 RenameTaskButton(TBString const& text, TBString const& newText);
    // Ownership of the image passes to the frame.
    void AddRightButton(TBUIImage* image, TBString const& toolTip, R<TBEventSource> const& target);
    // 1 for an index out of range.
    u32 RemoveRightButton(i32 index);
    // An object already shown only changes its title.
    void AddTab(R<TBObject> const& object, TBString const& title);
    // 1 when the object has no tab. The current object's tab removed: nothing is current.
    u32 RemoveTab(R<TBObject> const& object);
    u32 SetTabTitle(R<TBObject> const& object, TBString const& title);
    // A new current tab forgets the recorded places; the hovered item stays the one under the
    // pointer.
    void SetCurrent(R<TBObject> const& object);
    R<TBObject> const& GetCurrent() const { return m_current; }
    void SetActiveName(TBString const& name);
    TBString const& GetActiveName() const { return m_activeName; }
    TBTList<Tab> const& GetTabs() const { return m_tabs; }
    // The places of the items by index, recorded by the last paint.
    TBTList<TBRect> const& GetItemRects() const { return m_itemRects; }
    i32 GetHover() const { return m_hover; }
    // The close cross of a tab in the recorded place of the item; empty without a place.
    TBRect GetCrossRect(i32 item) const;

    // Seconds after a menu popped up in which a task button's click pops none.
    static constexpr float kMenuDebounce = 0.1f;
    static constexpr float kShadowHeight = 6.0f;
    static constexpr float kStripHeight = 32.0f;

private:
    i32 _ItemAt(TBPoint2 const& point) const;
    void _PopupMenu(i32 item);
    i32 _FindTab(R<TBObject> const& object) const;
    i32 _FindTaskButton(TBString const& text) const;
    void _SetHover(i32 hover);

    TBTList<Button> m_taskButtons;
    TBTList<Button> m_rightButtons;
    TBString m_activeName;
    TBTList<Tab> m_tabs;
    R<TBObject> m_current;
    TBUIColor m_baseColor;
    TBTList<TBRect> m_itemRects;
    i32 m_hover;
};
