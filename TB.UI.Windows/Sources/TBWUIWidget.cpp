/*
 * Forms the base of the widget tree: a widget is linked into its parent's child list, or into the
 * top-level set when it has no parent. Whatever it lacks itself, such as texts, styles, a font
 * measurer or a screen position, is found by climbing the parent links. Focus, modal containers
 * and the input block are shared by the whole process; keyboard focus moves and Return dispatch
 * ask IsReachable, which combines the last two. Construction and destruction hold the toolkit lock
 * while they link and unlink.
 */
#include "TBWUIWidget.h"
#include "TBBoxing.h"
#include "TBClassRegistries.h"
#include "TBDesktop.h"
#include "TBError.h"
#include "TBEventRegister.h"
#include "TBFloatToInt.h"
#include "TBPlatCursor.h"
#include "TBScript.h"
#include "TBStringNLS.h"
#include "TBUIFontMeasurer.h"
#include "TBWUIContainer.h"
#include "TBWUIThreadLock.h"
#include "TBXmlDom.h"

#include <atomic>

namespace
{
constexpr char16_t kEventDestroy[] = u"TBWUIWidget::Destroy";
constexpr char16_t kEventStyleChange[] = u"TBWUIWidget::StyleChange";
const TBEventRegister kRegisterDestroy(u"TBWUIWidget", u"Destroy", TBEvent(kEventDestroy));
const TBEventRegister kRegisterStyleChange(u"TBWUIWidget", u"StyleChange", TBEvent(kEventStyleChange));

// See GetGeometryGeneration; atomic, as widgets may be made on other threads.
std::atomic<u32> gGeometryGeneration{0};

// The toolkit globals; never destroyed, since widgets may outlive static destruction.
TBTHashtable<R<TBWUIWidget>>& TopLevelWidgets()
{
    static TBTHashtable<R<TBWUIWidget>>& set = *new TBTHashtable<R<TBWUIWidget>>;
    return set;
}

TBTHashtable<R<TBWUIContainer>>& ModalContainers()
{
    static TBTHashtable<R<TBWUIContainer>>& set = *new TBTHashtable<R<TBWUIContainer>>;
    return set;
}

R<TBWUIWidget>& FocusedWidget()
{
    static R<TBWUIWidget>& focus = *new R<TBWUIWidget>;
    return focus;
}

// Any value but 0 makes IsReachable refuse every widget. SetInputBlock stores the number and does
// not add to it, so nested blocks must be counted by the caller.
i32 gInputBlock = 0;

// Virtual calls that climb the parent chain (translations, styles) stop at the toolkit's depth
// limit, so that a tree built deeper by code cannot exhaust the stack.
thread_local i32 tClimbDepth = 0;

// Held for one step up to the parent; callers ask MayClimb before making one. The count belongs to
// the thread and is shared by text and style lookups, so a climb begun inside another has only the
// remaining levels.
class ClimbGuard
{
public:
    ClimbGuard() { tClimbDepth++; }
    ~ClimbGuard() { tClimbDepth--; }
    ClimbGuard(ClimbGuard const&) = delete;
    ClimbGuard& operator=(ClimbGuard const&) = delete;
    static bool MayClimb() { return tClimbDepth < TBWUIMaxDepth; }
};

TBTList<R<TBWUIWidget>> const* ChildrenOf(TBWUIWidget* widget)
{
    TBWUIContainer* container = TBWUIContainer::Cast(widget);
    return container ? &container->GetChildren() : nullptr;
}

// A widget that is no container counts as having 0 children, the same as an empty container.
i32 ChildCount(TBWUIWidget* widget)
{
    TBTList<R<TBWUIWidget>> const* children = ChildrenOf(widget);
    return children ? children->GetCount() : 0;
}

// The result is -1 when the parent does not list the widget, and both focus walks rely on that
// value.
i32 IndexInParent(TBWUIWidget* widget, TBWUIContainer* parent)
{
    TBTList<R<TBWUIWidget>> const& siblings = parent->GetChildren();
    for (i32 i = 0; i < siblings.GetCount(); i++)
        if (siblings[i].Get() == widget)
            return i;
    return -1;
}

bool IsShown(TBWUIWidget* widget)
{
    return widget && widget->IsVisible();
}

// A number without a case of its own gives the arrow, so no value is rejected.
TBPlat::Cursor CursorOf(int number)
{
    switch (number)
    {
    case TBWUIWidget::CursorPointingHand:
        return TBPlat::Cursor::PointingHand;
    case TBWUIWidget::CursorCross:
        return TBPlat::Cursor::Cross;
    case TBWUIWidget::CursorIBeam:
        return TBPlat::Cursor::IBeam;
    case TBWUIWidget::CursorNotAllowed:
        return TBPlat::Cursor::NotAllowed;
    case TBWUIWidget::CursorResizeLeftRight:
        return TBPlat::Cursor::ResizeLeftRight;
    case TBWUIWidget::CursorResizeUpDown:
        return TBPlat::Cursor::ResizeUpDown;
    default:
        return TBPlat::Cursor::Arrow;
    }
}
} // namespace

// The widget is linked before any derived constructor has run. Virtual calls made on it during
// AddChild therefore reach the versions of this class, not the overrides.
TBWUIWidget::TBWUIWidget(TBString const& name, R<TBWUIContainer> const& parent)
    : m_breakable(0), m_rect(TBRect::Empty()), m_name(name), m_parent(parent)
{
    TBWUIThreadLock lock;
    if (!!m_parent)
        m_parent->AddChild(R<TBWUIWidget>(this));
    else
        TopLevelWidgets().Insert(R<TBWUIWidget>(this));
}

// The order matters to listeners: the widget has left the top-level set when Destroy fires, but
// still stands in its parent's list. Derived destructors have finished by then, so virtual calls
// from a handler get the base answers, for example false from IsVisible.
TBWUIWidget::~TBWUIWidget()
{
    TBWUIThreadLock lock;
    R<TBWUIWidget> self(this);
    TopLevelWidgets().Remove(self);
    Fire(EventDestroy(), R<TBObject>());
    R<TBWUIContainer> parent = m_parent;
    if (!!parent)
    {
        TBTList<R<TBWUIWidget>>& siblings = parent->m_children;
        for (i32 i = 0; i < siblings.GetCount(); i++)
            if (siblings[i] == self)
            {
                siblings.Remove(i);
                TouchGeometry();
                break;
            }
        // A parent that is itself being destroyed gets no new layout request from its departing
        // children.
        if (!parent->m_destroying)
            parent->SetLayoutDirty(true);
    }
}

TBWUIWidget* TBWUIWidget::Create(TBString const& className, TBString const& name,
                                 R<TBWUIContainer> const& parent)
{
    return TBWUIWidgetRegistry::Create(TBClassModules, &TBClassModule::widgets, className, name, parent);
}

TBEvent TBWUIWidget::EventDestroy()
{
    return TBEvent(kEventDestroy);
}

TBEvent TBWUIWidget::EventStyleChange()
{
    return TBEvent(kEventStyleChange);
}

TBVector2 TBWUIWidget::GetMinSize()
{
    return TBVector2(0.0f, 0.0f);
}

// The base ignores the number, so a widget whose minimum does not depend on it overrides just the
// other form.
TBVector2 TBWUIWidget::GetMinSize(float)
{
    return GetMinSize();
}

// An equal rectangle ends the call early, without a new generation or a callback. Otherwise the
// new value is in place before OnRectChanged runs, so an override can read it through GetRect.
void TBWUIWidget::SetRect(TBRect const& rect)
{
    if (rect == m_rect)
        return;
    m_rect = rect;
    TouchGeometry();
    OnRectChanged();
    if (IsContainer())
        if (TBWUIContainer* container = TBWUIContainer::Cast(this))
            container->SetLayoutDirty(false);
}

u32 TBWUIWidget::GetGeometryGeneration()
{
    return gGeometryGeneration.load(std::memory_order_relaxed);
}

void TBWUIWidget::TouchGeometry()
{
    // Relaxed order is enough because the counter publishes no other data. It wraps to 0 after the
    // largest u32, so compare generations for equality, not for size.
    gGeometryGeneration.fetch_add(1, std::memory_order_relaxed);
}

TBRect const& TBWUIWidget::GetRect() const
{
    return m_rect;
}

void TBWUIWidget::SetVisible(bool)
{
}

// A class that does not override this is passed over by the focus walks and by Return dispatch,
// together with its subtree.
bool TBWUIWidget::IsVisible()
{
    return false;
}

// Zero stands for no native window; ToScreen keeps climbing until it meets another value.
TBWUIWindowRef TBWUIWidget::GetWindowRef()
{
    return 0;
}

TBVector2 TBWUIWidget::GetWindowContentOrigin()
{
    return TBVector2(0.0f, 0.0f);
}

// A widget with its own context answers from it at once. Otherwise the key grows by one name per
// level: "title" on widget "ok" inside "panel" is asked of the panel as "ok/title", and of the
// panel's parent as "panel/ok/title". An empty answer from above falls back to the widget's type
// name and the key without those names.
TBString TBWUIWidget::GetNLSText(TBString const& key, TBString const& defaultText)
{
    TBString lookup = key;
    if (!m_nlsContext.IsEmpty())
        return TBStringNLS(m_nlsContext, lookup, defaultText);
    if (!!m_parent && ClimbGuard::MayClimb())
    {
        ClimbGuard guard;
        TBString answer = m_parent->GetNLSText(m_name + u"/" + key, defaultText);
        if (!answer.IsEmpty())
            return answer;
    }
    return TBStringNLS(GetType()->GetName(), lookup, defaultText);
}

u32 TBWUIWidget::Init(TBXmlDom const& element)
{
    int found = 0;
    TBString const& breakable = element.attributes.Get(u"breakable", found);
    if (found)
        m_breakable = breakable == u"true" ? 1 : 0;
    TBString const& styleClass = element.attributes.Get(u"class", found);
    // This has to precede the style values, because they are stored under the class that
    // GetStyleClass answers at that moment.
    if (found)
        SetStyleClass(styleClass);
    TBString const& style = element.attributes.Get(u"style", found);
    if (!found)
        return 0;
    TBTList<TBString> pieces;
    style.Split(pieces, u';');
    for (i32 i = 0; i < pieces.GetCount(); i++)
    {
        // With "color: red;" the key becomes "color" and the value "red". Blank pieces are
        // skipped, so a semicolon at the end does no harm.
        TBString piece = pieces[i];
        piece.Trim();
        if (piece.IsEmpty())
            continue;
        int colon = piece.Find(u':');
        if (colon < 0)
        {
            // Values from earlier pieces stay set when a later piece has no colon and Init fails.
            TBError::Set(__FILE__, __LINE__, "Init.InvalidStyle") << style << piece;
            return 1;
        }
        TBString key = piece.Mid(0, colon);
        TBString value = piece.Mid(colon + 1, -1);
        key.Trim();
        value.Trim();
        SetStyleValue(GetStyleClass(), key, value);
    }
    return 0;
}

bool TBWUIWidget::AcceptsFocus()
{
    return false;
}

bool TBWUIWidget::IsEditing()
{
    return false;
}

void TBWUIWidget::OnReturn()
{
    // Each level offers Return to its whole subtree, the widget's own included again.
    for (R<TBWUIWidget> widget(this); !!widget; widget = R<TBWUIWidget>(widget->m_parent))
        if (DispatchReturnKey(widget) == 0)
            return;
}

void TBWUIWidget::OnKeyPress(TBString const&)
{
}

void TBWUIWidget::OnKeyDown(TBString const&)
{
}

void TBWUIWidget::OnKeyUp(TBString const&)
{
}

void TBWUIWidget::OnMouseEvent(TBPlat::Event const&)
{
}

// Here 1 means that the key was not used and the search goes on; an override returns 0 to end it.
u32 TBWUIWidget::OnReturnKey()
{
    return 1;
}

void TBWUIWidget::SetCursor(int cursor)
{
    TBPlat::SetCursor(CursorOf(cursor));
}

// The climb ends at the first override on the way up, or with the default sheet at the root or the
// depth limit. A widget's own values are not part of the answer; _GetStyles puts them in front.
R<TBUIStyle> TBWUIWidget::GetStyle()
{
    if (!!m_parent && ClimbGuard::MayClimb())
    {
        ClimbGuard guard;
        return m_parent->GetStyle();
    }
    return R<TBUIStyle>(TBUIStyle::GetDefault());
}

bool TBWUIWidget::IsContainer()
{
    return false;
}

void TBWUIWidget::OnFocus()
{
    (void)GetWindowRef(); // the base has nothing to bring forward
}

void TBWUIWidget::OnUnfocus()
{
}

R<TBUIFontMeasurer> TBWUIWidget::GetFontMeasurer()
{
    return R<TBUIFontMeasurer>();
}

void TBWUIWidget::OnRectChanged()
{
}

TBString TBWUIWidget::GetStyleName()
{
    return TBString(u"widget");
}

u32 TBWUIWidget::Show(bool visible)
{
    SetVisible(visible);
    return 0;
}

void TBWUIWidget::InvalidateLayout()
{
    if (!!m_parent)
        m_parent->SetLayoutDirty(true);
}

// Stops at the first setter that fails; attributes applied before it keep their new values.
u32 TBWUIWidget::SetAttributes(TBTDictionary<TBString, TBString> const& attributes)
{
    for (i32 i = 0; i < attributes.GetCount(); i++)
        if (SetAttribute(attributes.GetKey(i), attributes.GetValue(i)) != 0)
            return 1;
    return 0;
}

// Turns an attribute into a call of a one-argument setter. Name "Width" with value "12" looks for
// "SetWidth"; if its argument type is "int", the method receives a boxed 12. A missing method,
// another argument count or an unsupported type counts as success, so only a failing setter
// returns 1.
u32 TBWUIWidget::SetAttribute(TBString const& name, TBString const& value)
{
    TBString methodName = u"Set" + name;
    TBScript::Method const* method = TBScript::GetMethod(GetType(), methodName);
    if (!method || !method->arguments || !method->invoke)
        return 0;
    i32 count = 0;
    // The argument array has no length; an entry with neither name nor type name ends it.
    while (method->arguments[count].name || method->arguments[count].typeName)
        count++;
    if (count != 1 || !method->arguments[0].typeName)
        return 0;
    TBString type(method->arguments[0].typeName);
    // The box belongs to this call; the method copies the value.
    TBObjectDeleteHandler<TBObject> box;
    if (type == u"TBString")
        box.SetObject(TBBoxing<TBString>::Box(value).Get());
    else if (type == u"int")
        box.SetObject(TBBoxing<TBInteger>::Box(value.ToInt()).Get());
    else if (type == u"float")
        box.SetObject(TBBoxing<TBFloat>::Box(value.ToFloat()).Get());
    else if (type == u"double")
        box.SetObject(TBBoxing<TBDouble>::Box(value.ToDouble()).Get());
    else
        return 0;
    TBTList<R<TBObject>> arguments;
    arguments.Add(R<TBObject>(box));
    TBTList<R<TBObject>> results;
    u32 failed = method->invoke(R<TBObject>(this), methodName, arguments, results);
    // Nobody reads the results, but they have to be deleted here, whether or not the call failed.
    for (i32 i = 0; i < results.GetCount(); i++)
        results[i].Delete();
    return failed ? 1 : 0;
}

void TBWUIWidget::_GetStyles(R<TBUIStyle>& first, TBUIStyle*& fallback)
{
    // The widget's own values before the inherited style, or the inherited style before the
    // default sheet.
    if (!!m_ownStyle)
    {
        first = R<TBUIStyle>(m_ownStyle);
        fallback = GetStyle().Get();
    }
    else
    {
        first = GetStyle();
        fallback = TBUIStyle::GetDefault();
    }
    if (!first)
        first = R<TBUIStyle>(TBUIStyle::GetDefault());
    // A widget at the root without own values gets the default sheet twice; the second is dropped,
    // as asking it again could add nothing.
    if (fallback == first.Get())
        fallback = nullptr;
}

TBString TBWUIWidget::GetStyleValue(TBString const& styleClass, TBString const& key)
{
    R<TBUIStyle> first;
    TBUIStyle* fallback = nullptr;
    _GetStyles(first, fallback);
    return first->GetValue(styleClass, key, fallback);
}

TBString TBWUIWidget::GetStyleURL(TBString const& styleClass, TBString const& key)
{
    return GetStyleValue(styleClass, key);
}

R<TBUIImage> TBWUIWidget::GetStyleImage(TBString const& styleClass, TBString const& key)
{
    R<TBUIStyle> first;
    TBUIStyle* fallback = nullptr;
    _GetStyles(first, fallback);
    return first->GetImage(styleClass, key, fallback);
}

TBUIColor TBWUIWidget::GetStyleColor(TBString const& styleClass, TBString const& key)
{
    R<TBUIStyle> first;
    TBUIStyle* fallback = nullptr;
    _GetStyles(first, fallback);
    return first->GetColor(styleClass, key, fallback);
}

TBUIFont TBWUIWidget::GetStyleFont(TBString const& styleClass, TBString const& key)
{
    R<TBUIStyle> first;
    TBUIStyle* fallback = nullptr;
    _GetStyles(first, fallback);
    return first->GetFont(styleClass, key, fallback);
}

TBRect TBWUIWidget::GetStyleRect(TBString const& styleClass, TBString const& key)
{
    R<TBUIStyle> first;
    TBUIStyle* fallback = nullptr;
    _GetStyles(first, fallback);
    return first->GetRect(styleClass, key, fallback);
}

// The comparison uses the effective value, inherited ones included. Setting what the widget
// already inherits stores nothing, so a later change of the inherited sheet still shows through.
// The own sheet is made on the first real difference.
u32 TBWUIWidget::SetStyleValue(TBString const& styleClass, TBString const& key, TBString const& value)
{
    if (GetStyleValue(styleClass, key) == value)
        return 0;
    if (!m_ownStyle)
        m_ownStyle.SetObject(new TBUIStyle);
    m_ownStyle->SetValue(styleClass, key, value);
    Fire(EventStyleChange(), R<TBObject>());
    return 0;
}

// Without an explicit class the name from GetStyleName serves, so the result follows the override
// of the derived widget.
TBString TBWUIWidget::GetStyleClass()
{
    return m_styleClass.IsEmpty() ? GetStyleName() : m_styleClass;
}

void TBWUIWidget::SetStyleClass(TBString const& styleClass)
{
    if (styleClass == m_styleClass)
        return;
    m_styleClass = styleClass;
    Fire(EventStyleChange(), R<TBObject>());
}

// The nearest widget with a measurer, starting at this one, does the work, and its failure does
// not send the search further up. If none has a measurer, size keeps the value the caller gave it.
void TBWUIWidget::MeasureText(TBUIFont const& font, TBString const& text, TBVector2& size)
{
    for (R<TBWUIWidget> widget(this); !!widget; widget = R<TBWUIWidget>(widget->m_parent))
    {
        R<TBUIFontMeasurer> measurer = widget->GetFontMeasurer();
        if (!measurer)
            continue;
        // A font that fails to load measures nothing; the error stays on the list.
        (void)measurer->MeasureText(font, text, size);
        return;
    }
}

TBString TBWUIWidget::GetPath()
{
    TBTList<TBString> names;
    for (TBWUIWidget* widget = this; widget; widget = widget->m_parent.Get())
    {
        TBString name = widget->m_name;
        // A slash inside a name is escaped to keep it apart from the separator: "a/b" under "main"
        // gives main/a\/b.
        name.Replace(TBString(u"/"), TBString(u"\\/"));
        names.Add(name);
    }
    TBString path;
    // The names were gathered from the widget upwards, so they are joined backwards to begin at
    // the root.
    for (i32 i = names.GetCount() - 1; i >= 0; i--)
    {
        path += names[i];
        if (i > 0)
            path += u'/';
    }
    return path;
}

// Climbs to the nearest widget with a native window, adding each offset on the way. A rectangle 0,
// 0, 5, 5 in a plain widget at left 10, top 20, directly inside a window with content origin 100,
// 200, becomes 110, 220, 115, 225. If no window is found, the result stays relative to the top of
// the tree.
TBRect TBWUIWidget::ToScreen(R<TBWUIWidget> const& widget, TBRect const& rect)
{
    TBRect r = rect;
    TBWUIWidget* w = widget.Get();
    for (; w && w->GetWindowRef() == 0; w = w->m_parent.Get())
    {
        if (TBWUIContainer* container = TBWUIContainer::Cast(w))
            container->ToParent(r);
        else
        {
            TBRect const& own = w->GetRect();
            r.left += own.left;
            r.right += own.left;
            r.top += own.top;
            r.bottom += own.top;
        }
    }
    if (w)
    {
        TBVector2 origin = w->GetWindowContentOrigin();
        r.left += origin.x;
        r.right += origin.x;
        r.top += origin.y;
        r.bottom += origin.y;
    }
    return TBRect(float(TBTruncToInt(r.left)), float(TBTruncToInt(r.top)), float(TBTruncToInt(r.right)),
                  float(TBTruncToInt(r.bottom)));
}

TBRect TBWUIWidget::GetDesktopRect()
{
    float bounds[4];
    if (TBDesktop::GetAvailableBounds(bounds) != 0)
        return TBRect::Empty(); // the reason stays on the error list
    return TBRect(bounds[0], bounds[1], bounds[2], bounds[3]);
}

// ---- Focus

R<TBWUIWidget> TBWUIWidget::GetFocus()
{
    return FocusedWidget();
}

// During OnUnfocus GetFocus still answers the old widget; during OnFocus it already answers the
// new one. Asking for the widget that has the focus calls neither. Visibility and reachability are
// not looked at here, as _MoveFocus tests them beforehand.
void TBWUIWidget::SetFocus(R<TBWUIWidget> const& widget)
{
    R<TBWUIWidget>& focus = FocusedWidget();
    if (focus == widget)
        return;
    R<TBWUIWidget> old = focus;
    if (!!old)
        old->OnUnfocus();
    focus = widget;
    if (!widget)
        return;
    // A widget that declines leaves nobody focused: the old one has already been told and does not
    // get the focus back.
    if (widget->AcceptsFocus())
        widget->OnFocus();
    else
        focus = R<TBWUIWidget>();
}

// The widget must lie inside every modal container, or be that container. With one nested in
// another, only the inner subtree passes; with two in separate branches, nothing does. A null
// entry restricts nothing.
bool TBWUIWidget::IsReachable()
{
    if (gInputBlock != 0)
        return false;
    TBTHashtable<R<TBWUIContainer>> const& modal = ModalContainers();
    for (i32 i = 0; i < modal.GetCount(); i++)
    {
        TBWUIWidget* member = modal.GetKey(i).Get();
        if (!member)
            continue;
        bool inside = false;
        for (TBWUIWidget* w = this; w && !inside; w = w->m_parent.Get())
            inside = w == member;
        if (!inside)
            return false;
    }
    return true;
}

bool TBWUIWidget::_IsEligible(TBWUIWidget* widget)
{
    return widget && widget->IsVisible() && widget->IsReachable() && widget->AcceptsFocus();
}

// One step in pre-order: into the first child, else to the next visible sibling, else to that of
// the closest ancestor having one. Null marks the end of the tree.
TBWUIWidget* TBWUIWidget::_WalkNext(TBWUIWidget* widget)
{
    TBTList<R<TBWUIWidget>> const* children = ChildrenOf(widget);
    // An invisible first child hides all its siblings from the walk.
    if (children && children->GetCount() > 0 && IsShown((*children)[0].Get()))
        return (*children)[0].Get();
    for (TBWUIWidget* w = widget; w;)
    {
        TBWUIContainer* parent = w->m_parent.Get();
        if (!parent)
            return nullptr;
        TBTList<R<TBWUIWidget>> const& siblings = parent->GetChildren();
        // For a widget its parent does not list, i starts at -1 + 1 = 0 and the test i > 0 skips
        // the loop; the search goes on from the parent.
        for (i32 i = IndexInParent(w, parent) + 1; i > 0 && i < siblings.GetCount(); i++)
            if (IsShown(siblings[i].Get()))
                return siblings[i].Get();
        w = parent;
    }
    return nullptr;
}

TBWUIWidget* TBWUIWidget::_WalkPrevious(TBWUIWidget* widget)
{
    TBWUIContainer* parent = widget ? widget->m_parent.Get() : nullptr;
    if (!parent)
        return nullptr;
    TBTList<R<TBWUIWidget>> const& siblings = parent->GetChildren();
    i32 index = IndexInParent(widget, parent);
    // The first child steps back to its parent, and so does a widget the parent does not list.
    if (index <= 0)
        return parent;
    TBWUIWidget* before = nullptr;
    for (i32 i = index - 1; i >= 0 && !before; i--)
        if (IsShown(siblings[i].Get()))
            before = siblings[i].Get();
    if (!before)
    {
        // No visible sibling before it: the first sibling's deepest last descendant, hidden or
        // not, as the toolkit always walked.
        TBWUIWidget* w = siblings[0].Get();
        while (w && ChildCount(w) > 0)
            w = (*ChildrenOf(w))[ChildCount(w) - 1].Get();
        return w ? w : parent;
    }
    // Going backwards, a subtree is entered at its end: a sibling with visible children a and b
    // leads to b, or to the last visible widget below b.
    for (;;)
    {
        TBTList<R<TBWUIWidget>> const* children = ChildrenOf(before);
        TBWUIWidget* last = nullptr;
        for (i32 i = children ? children->GetCount() - 1 : -1; i >= 0 && !last; i--)
            if (IsShown((*children)[i].Get()))
                last = (*children)[i].Get();
        if (!last)
            return before;
        before = last;
    }
}

void TBWUIWidget::FocusNext()
{
    _MoveFocus(true);
}

void TBWUIWidget::FocusPrevious()
{
    _MoveFocus(false);
}

void TBWUIWidget::_MoveFocus(bool forward)
{
    auto const step = forward ? &TBWUIWidget::_WalkNext : &TBWUIWidget::_WalkPrevious;
    auto const back = forward ? &TBWUIWidget::_WalkPrevious : &TBWUIWidget::_WalkNext;
    for (TBWUIWidget* w = step(this); w; w = step(w))
        if (_IsEligible(w))
        {
            SetFocus(R<TBWUIWidget>(w));
            return;
        }
    // At the end: wrap round to the farthest eligible widget the other way.
    TBWUIWidget* farthest = nullptr;
    // Each hit replaces the one before, so the last remains. With A, B and C eligible and the
    // focus on C, moving forward finds nothing, walks back over B and A, and picks A.
    for (TBWUIWidget* w = back(this); w; w = back(w))
        if (_IsEligible(w))
            farthest = w;
    if (farthest && farthest != this)
        SetFocus(R<TBWUIWidget>(farthest));
}

u32 TBWUIWidget::DispatchReturnKey(R<TBWUIWidget> const& widget)
{
    // Pre-order over the subtree with an explicit stack: the tree's depth is the layout file's.
    TBTList<R<TBWUIWidget>> stack;
    stack.Add(widget);
    while (stack.GetCount() > 0)
    {
        R<TBWUIWidget> w = stack[stack.GetCount() - 1];
        stack.RemoveLast();
        // Children are pushed only further down, so a hidden or unreachable widget takes its whole
        // subtree out of the search.
        if (!w || !w->IsVisible() || !w->IsReachable())
            continue;
        if (w->OnReturnKey() == 0)
            return 0;
        // The handler may have destroyed the widget, which leaves this handle null; its children
        // must not be read then.
        if (!w)
            continue;
        // The last child goes on the stack first, so the first child comes off first.
        if (TBTList<R<TBWUIWidget>> const* children = ChildrenOf(w.Get()))
            for (i32 i = children->GetCount() - 1; i >= 0; i--)
                stack.Add((*children)[i]);
    }
    return 1;
}

// ---- Globals

TBTHashtable<R<TBWUIWidget>> const& TBWUIWidget::GetTopLevelWidgets()
{
    return TopLevelWidgets();
}

void TBWUIWidget::AddModalContainer(R<TBWUIContainer> const& container)
{
    // A null container is not entered.
    if (!!container)
        ModalContainers().Insert(container);
}

void TBWUIWidget::RemoveModalContainer(R<TBWUIContainer> const& container)
{
    ModalContainers().Remove(container);
}

TBTHashtable<R<TBWUIContainer>> const& TBWUIWidget::GetModalContainers()
{
    return ModalContainers();
}

void TBWUIWidget::SetInputBlock(i32 block)
{
    gInputBlock = block;
}

// Sets run code 0 and leaves the widgets, the focus and the modal set as they are.
void TBWUIQuit()
{
    TBEventSource::SetRunCode(0);
}
