// The base of every element of a window: native windows, containers and painted widgets. A widget
// has a name (its ID in a layout), a parent container, a rectangle in the parent's coordinates, a
// translation context, a style and a style class. The module also keeps the toolkit's globals: the
// top-level widgets, the focused widget, the modal containers and the input-block flag.
#pragma once

#include "TBEventSource.h"
#include "TBRect.h"
#include "TBString.h"
#include "TBTDictionary.h"
#include "TBTHashtable.h"
#include "TBTypes.h"
#include "TBUIColor.h"
#include "TBUIFont.h"
#include "TBUIImage.h"
#include "TBUIStyle.h"
#include "TBVector2.h"

#include <cstdint>

class TBUIFontMeasurer;
class TBWUIContainer;
class TBXmlDom;
namespace TBPlat
{
struct Event;
}

// A native window as the platform layer names it; 0 = none.
typedef uint64_t TBWUIWindowRef;

// Trees deeper than this are refused by the layout builder; the walks that follow a tree's depth
// through virtual calls stop there too.
constexpr i32 TBWUIMaxDepth = 256;

class TBWUIWidget : public TBEventSource
{
    TB_CLASS(TBWUIWidget, TBEventSource)
public:
    // Cursor numbers of SetCursor.
    enum : int
    {
        CursorArrow = 0,
        CursorPointingHand = 1,
        CursorCross = 2,
        CursorIBeam = 4,
        CursorNotAllowed = 5,
        CursorResizeLeftRight = 7,
        CursorResizeUpDown = 8,
    };

    // Links the widget into its parent (AddChild) or, without one, into the top-level set.
    TBWUIWidget(TBString const& name, R<TBWUIContainer> const& parent);
    // Unlinks it, fires "TBWUIWidget::Destroy" and makes the parent relayout.
    ~TBWUIWidget() override;
    TBWUIWidget(TBWUIWidget const&) = delete;
    TBWUIWidget& operator=(TBWUIWidget const&) = delete;

    // Creation by class name through the widget registry; null for an unknown name. The parent
    // keeps the widget.
    static TBWUIWidget* Create(TBString const& className, TBString const& name,
                               R<TBWUIContainer> const& parent);

    static TBEvent EventDestroy();
    static TBEvent EventStyleChange();

    // ---- Virtual operations
    virtual TBVector2 GetMinSize();
    // The base ignores the width.
    virtual TBVector2 GetMinSize(float width);
    // Equal rectangles change nothing; else stores, OnRectChanged, and a container relayouts.
    virtual void SetRect(TBRect const& rect);
    virtual TBRect const& GetRect() const;
    virtual void SetVisible(bool visible);
    // The base answers false: a plain widget counts as invisible (layouts skip it).
    virtual bool IsVisible();
    // The layer's window id of a widget that owns a native window; 0 for the others.
    virtual TBWUIWindowRef GetWindowRef();
    // The screen position of the native window's content area; only windows have one.
    virtual TBVector2 GetWindowContentOrigin();
    virtual TBString GetNLSText(TBString const& key, TBString const& defaultText);
    // The attributes "breakable", "class" and "style" of a layout element. 0, or 1 with
    // "Init.InvalidStyle".
    [[nodiscard]] virtual u32 Init(TBXmlDom const& element);
    virtual bool AcceptsFocus();
    virtual bool IsEditing();
    // Offers Return to the subtree, then to the ancestors' subtrees.
    virtual void OnReturn();
    virtual void OnKeyPress(TBString const& key);
    virtual void OnKeyDown(TBString const& key);
    virtual void OnKeyUp(TBString const& key);
    // A mouse event of the native window the widget takes them from (TBWUIWindow::AddMouseTarget),
    // points in the window's content. The base ignores it.
    virtual void OnMouseEvent(TBPlat::Event const& event);
    // 0 when the widget handled Return; the base answers 1.
    virtual u32 OnReturnKey();
    // Cursor numbers as above; other numbers show the arrow.
    virtual void SetCursor(int cursor);
    // The parent's style; at the top the default style.
    virtual R<TBUIStyle> GetStyle();
    virtual bool IsContainer();
    virtual void OnFocus();
    virtual void OnUnfocus();
    virtual R<TBUIFontMeasurer> GetFontMeasurer();
    virtual void OnRectChanged();
    // The style class used when none is set.
    virtual TBString GetStyleName();

    // ---- Fields
    TBString const& GetName() const { return m_name; }
    R<TBWUIContainer> const& GetParent() const { return m_parent; }
    bool IsBreakable() const { return m_breakable != 0; }
    void SetNLSContext(TBString const& context) { m_nlsContext = context; }
    TBString const& GetNLSContext() const { return m_nlsContext; }

    // Calls SetVisible. Returns 0.
    u32 Show(bool visible);
    // The parent's SetLayoutDirty(true); nothing at the top.
    void InvalidateLayout();

    // Each pair through the script method "Set" + name, in insertion order; the first failing
    // call ends it with 1.
    [[nodiscard]] u32 SetAttributes(TBTDictionary<TBString, TBString> const& attributes);
    // 0 also when the class publishes no such setter taking one argument of a known type.
    [[nodiscard]] u32 SetAttribute(TBString const& name, TBString const& value);

    // ---- Style, all looked up under (style class, key)
    TBString GetStyleValue(TBString const& styleClass, TBString const& key);
    TBString GetStyleURL(TBString const& styleClass, TBString const& key);
    R<TBUIImage> GetStyleImage(TBString const& styleClass, TBString const& key);
    TBUIColor GetStyleColor(TBString const& styleClass, TBString const& key);
    TBUIFont GetStyleFont(TBString const& styleClass, TBString const& key);
    TBRect GetStyleRect(TBString const& styleClass, TBString const& key);
    // Fires "TBWUIWidget::StyleChange" when the value changes. Returns 0.
    u32 SetStyleValue(TBString const& styleClass, TBString const& key, TBString const& value);
    // The style class, or GetStyleName when none is set.
    TBString GetStyleClass();
    void SetStyleClass(TBString const& styleClass);
    // The values stored on the widget itself; null before the first one.
    TBUIStyle const* GetOwnStyle() const { return m_ownStyle.Get(); }

    // With the first font measurer of the widget or an ancestor; nothing without one.
    void MeasureText(TBUIFont const& font, TBString const& text, TBVector2& size);

    // The names from the top-level widget down, joined by "/" ("/" in a name written "\/").
    TBString GetPath();
    // A rectangle of the widget's coordinates on the screen, in whole pixels.
    // Moves on whenever any widget's rectangle changes, a child joins a container or a widget
    // leaves its parent: what caches of the children's places compare.
    static u32 GetGeometryGeneration();
    // Moves the generation on.
    static void TouchGeometry();
    static TBRect ToScreen(R<TBWUIWidget> const& widget, TBRect const& rect);
    static TBRect GetDesktopRect();

    // ---- Focus and reachability
    static R<TBWUIWidget> GetFocus();
    // Null clears the focus; a widget that does not accept it leaves the focus null.
    static void SetFocus(R<TBWUIWidget> const& widget);
    // Tab and Shift+Tab from this widget, wrapping round within its tree.
    void FocusNext();
    void FocusPrevious();
    // False while input is blocked, or when a modal container is neither this widget nor one of
    // its ancestors.
    bool IsReachable();
    // 0 when a widget of the subtree handled Return, 1 otherwise.
    static u32 DispatchReturnKey(R<TBWUIWidget> const& widget);

    // ---- Toolkit globals
    static TBTHashtable<R<TBWUIWidget>> const& GetTopLevelWidgets();
    // A modal container limits input to its own subtree; a deleted one leaves the set.
    static void AddModalContainer(R<TBWUIContainer> const& container);
    static void RemoveModalContainer(R<TBWUIContainer> const& container);
    static TBTHashtable<R<TBWUIContainer>> const& GetModalContainers();
    // While non-zero no widget is reachable.
    static void SetInputBlock(i32 block);

protected:
    // The next or previous widget of the tree in the order of the focus walks; null at the end.
    static TBWUIWidget* _WalkNext(TBWUIWidget* widget);
    static TBWUIWidget* _WalkPrevious(TBWUIWidget* widget);
    static bool _IsEligible(TBWUIWidget* widget);
    // The next eligible widget that way, else the farthest one the other way.
    void _MoveFocus(bool forward);

private:
    friend class TBWUIContainer;

    void _GetStyles(R<TBUIStyle>& first, TBUIStyle*& fallback);

    TBObjectDeleteHandler<TBUIStyle> m_ownStyle;
    i32 m_breakable;
    TBRect m_rect;
    TBString m_nlsContext;
    TBString m_name;
    R<TBWUIContainer> m_parent;
    TBString m_styleClass;
};

// Ends the main loop.
void TBWUIQuit();
