/*
 * Builds a tree of widgets under a given container from an XML document. A resource or a stream
 * becomes a DOM, and one recursive walk applies an element's own attributes to its container
 * first, then takes the child elements in document order. A child either configures the container
 * or its grid, or becomes a widget, and a widget that is itself a container is walked in turn. The
 * widgets by ID and the callback scripts gather in two members shared by the whole walk, which
 * callers read afterwards. The first failure ends the walk with a nonzero result, and what was
 * built until then is not taken back here.
 */
#include "TBWUIXml.h"
#include "TBError.h"
#include "TBStreamBufferRsc.h"
#include "TBUIFont.h"
#include "TBUILayoutGrid.h"
#include "TBUIStyle.h"
#include "TBWUIContainer.h"
#include "TBWUILayoutGrid.h"
#include "TBWUIWindow.h"
#include "TBXmlDom.h"
#include "TBXmlParser.h"

#include <cmath>

namespace
{
// Elements without a class of their own name become XML-defined widgets.
constexpr char16_t kXmlWidgetClass[] = u"TBWUIXmlWidget";
// The weight for the last widget's row and for column 0 when the XML declares no rows or no
// columns.
constexpr float kLastLineWeight = 1.0f;

// Process-wide, never reset: IDs stay unique across builds.
u32 gAutoID = 0;

// Style sheets by name, loaded once and never deleted: containers observe them.
TBTDictionary<TBString, R<TBUIStyle>>& StyleSheets()
{
    static TBTDictionary<TBString, R<TBUIStyle>>& sheets = *new TBTDictionary<TBString, R<TBUIStyle>>;
    return sheets;
}

// Tells an attribute that is absent from one that is written but empty: the second counts as
// present.
TBString Attribute(TBXmlDom const& element, char16_t const* name, bool& present)
{
    int found = 0;
    TBString const& value = element.attributes.Get(name, found);
    present = found != 0;
    return value;
}

TBString Attribute(TBXmlDom const& element, char16_t const* name)
{
    bool present = false;
    return Attribute(element, name, present);
}

// A size of the layout: "nan" or "inf" (or a number beyond a float) would make every size
// computed from it unusable, so it counts as 0.
float Finite(TBString const& text)
{
    float const value = text.ToFloat();
    return std::isfinite(value) ? value : 0.0f;
}

// One number for all four sides, or four in the order left, right, top, bottom; each finite.
u32 ParseMargins(TBString const& text, TBUILayoutGrid::Margins& margins)
{
    TBTList<TBString> pieces;
    text.Split(pieces, u',');
    // All numbers are checked before anything is assigned, so a refused text leaves the caller's
    // margins as they were.
    for (i32 i = 0; i < pieces.GetCount(); i++)
        if (!std::isfinite(pieces[i].ToFloat()))
            return 1;
    // "8" gives 8 on all sides and "1,2,3,4" gives left 1, right 2, top 3, bottom 4; two or three
    // numbers are refused.
    if (pieces.GetCount() == 1)
    {
        margins = TBUILayoutGrid::Margins(pieces[0].ToFloat());
        return 0;
    }
    if (pieces.GetCount() != 4)
        return 1;
    margins = TBUILayoutGrid::Margins(pieces[0].ToFloat(), pieces[1].ToFloat(), pieces[2].ToFloat(),
                                      pieces[3].ToFloat());
    return 0;
}

// Any text but these three returns 1 and leaves the value alone; the caller then stops the build.
u32 ParseBreak(TBString const& text, TBUILayoutGrid::Break& value)
{
    if (text == u"Always")
        value = TBUILayoutGrid::BreakAlways;
    else if (text == u"Never")
        value = TBUILayoutGrid::BreakNever;
    else if (text == u"Neutral")
        value = TBUILayoutGrid::BreakNeutral;
    else
        return 1;
    return 0;
}

// The container's style sheet, loaded on first use of the name. A sheet that fails to load is
// not kept, so a later use of the name tries again instead of taking an empty style.
u32 GetStyleSheet(TBString const& url, R<TBUIStyle>& style)
{
    TBTDictionary<TBString, R<TBUIStyle>>& sheets = StyleSheets();
    int found = 0;
    style = sheets.Get(url, found);
    // An entry counts only while its sheet still exists; an empty reference leads to a new load.
    if (found && !!style)
        return 0;
    TBUIStyle* sheet = new TBUIStyle;
    if (sheet->Load(url) != 0)
    {
        // The sheet is in no table yet and nobody else knows it, so it is deleted by hand.
        delete sheet;
        style = R<TBUIStyle>();
        return 1;
    }
    style = R<TBUIStyle>(sheet);
    sheets.Set(url, style);
    return 0;
}
} // namespace

TBWUIXml::TBWUIXml()
{
}

TBWUIXml::~TBWUIXml()
{
}

u32 TBWUIXml::Load(R<TBWUIContainer> const& root, TBString const& name)
{
    TBStreamBufferRsc resource;
    if (resource.Open(u"WUI/" + name + u".xml") != 0)
        return 1;
    return Parse(root, resource);
}

// The document lives only until this returns, so a widget's Init must not keep a reference to its
// element.
u32 TBWUIXml::Parse(R<TBWUIContainer> const& root, TBStream& stream)
{
    TBXmlDom document;
    if (TBXmlParser::Parse(stream, document) != 0)
        return 1;
    return Create(root, document);
}

// Starts afresh: the results of an earlier build are dropped first. CreateR keeps them and adds to
// them.
u32 TBWUIXml::Create(R<TBWUIContainer> const& root, TBXmlDom const& element)
{
    m_widgets.RemoveAll();
    m_callbacks.RemoveAll();
    return CreateR(root, element);
}

u32 TBWUIXml::CreateR(R<TBWUIContainer> const& container, TBXmlDom const& element)
{
    return _CreateR(container, element, 0);
}

u32 TBWUIXml::_CreateR(R<TBWUIContainer> const& container, TBXmlDom const& element, i32 depth)
{
    if (!container)
    {
        TBError::Set(__FILE__, __LINE__, "Create.NoParent");
        return 1;
    }
    // Bounds the recursion, so that a deeply nested document ends in an error and not in an
    // exhausted stack. The root is at depth 0, which makes kMaxNesting - 1 the deepest level
    // accepted.
    if (depth >= kMaxNesting)
    {
        TBError::Set(__FILE__, __LINE__, "CreateR.TooDeep") << element.name << int(kMaxNesting);
        return 1;
    }
    TBString const nls = Attribute(element, u"NLS");
    if (!nls.IsEmpty())
        container->SetNLSContext(nls);

    TBString const layoutName = Attribute(element, u"layout");
    if (!layoutName.IsEmpty())
    {
        // A layout of the requested type stays, along with whatever was already set on it; only
        // another type is replaced.
        R<TBWUILayout> current = container->GetLayout();
        if (!current || current->GetType()->GetName() != layoutName)
        {
            // The old layout goes before the new one is known to exist: after an unknown name the
            // container has none.
            container->SetLayout(R<TBWUILayout>());
            TBWUILayout* layout = TBWUILayout::Create(layoutName);
            if (!layout)
            {
                TBError::Set(__FILE__, __LINE__, "CreateR.UnknownLayout") << layoutName;
                return 1;
            }
            container->SetLayout(R<TBWUILayout>(layout));
        }
    }
    else if (!container->GetLayout())
        container->SetLayout(R<TBWUILayout>(new TBWUILayoutGrid));

    // Stays empty when the layout is no grid. Margin and Inset are then ignored, and names such as
    // Column or Row are no longer special below but are taken for widgets.
    R<TBWUILayoutGrid> grid;
    grid.SafeSet(container->GetLayout());

    bool marginPresent = false;
    TBString const margin = Attribute(element, u"Margin", marginPresent);
    bool insetPresent = false;
    TBString const inset = Attribute(element, u"Inset", insetPresent);
    // Margin also serves as the inset unless Inset is given: Margin="8" alone sets both to 8, with
    // Inset="2" beside it the inset becomes 2. Inset alone leaves the margin untouched.
    if (!!grid && marginPresent)
    {
        TBUILayoutGrid::Margins margins;
        if (ParseMargins(margin, margins) != 0)
        {
            TBError::Set(__FILE__, __LINE__, "CreateR.MalformedMargin") << margin;
            return 1;
        }
        grid->SetMargin(margins);
        if (!insetPresent)
            grid->SetInset(margins);
    }
    if (!!grid && insetPresent)
    {
        TBUILayoutGrid::Margins insets;
        if (ParseMargins(inset, insets) != 0)
        {
            TBError::Set(__FILE__, __LINE__, "CreateR.MalformedInset") << inset;
            return 1;
        }
        grid->SetInset(insets);
    }

    bool sheetPresent = false;
    TBString const sheetName = Attribute(element, u"style-sheet", sheetPresent);
    if (sheetPresent)
    {
        R<TBUIStyle> sheet;
        if (GetStyleSheet(sheetName, sheet) != 0)
            return 1;
        container->SetStyle(sheet);
    }

    // The row of the latest widget. It starts at -1 so that a first widget without Y lands in row
    // 0.
    i32 rowCounter = -1;
    bool columnsDeclared = false;
    bool rowsDeclared = false;
    for (i32 i = 0; i < element.children.GetCount(); i++)
    {
        TBXmlDom const& child = element.children[i];
        TBString const& name = child.name;
        // Without this skip these elements would fall through and become XML-defined widgets.
        if (name == u"Placeholder" || name == u"Event" || name == u"Method")
            continue;
        if (name == u"Callback")
        {
            // Belongs to the container being filled. A nested container's callbacks are gathered
            // here too, by its own level of the recursion.
            AddCallback(R<TBWUIWidget>(container), child);
            continue;
        }
        if (name == u"ComponentPath")
        {
            // Added when the walk reaches it, so it is in place only for the elements that follow.
            container->GetComponentPaths().Add(child.text);
            continue;
        }
        if (name == u"FontPath")
        {
            TBUIFont::AddFontPath(child.text);
            continue;
        }
        if (!!grid && name == u"Column")
        {
            // Even a Column with neither W nor S counts as a declaration and turns off the default
            // weight at the end.
            columnsDeclared = true;
            int const x = Attribute(child, u"X").ToInt();
            bool present = false;
            TBString const weight = Attribute(child, u"W", present);
            if (present)
                grid->SetColumnWeight(x, Finite(weight));
            TBString const width = Attribute(child, u"S", present);
            if (present)
                grid->SetColumnWidth(x, Finite(width));
            continue;
        }
        if (!!grid && name == u"Row")
        {
            rowsDeclared = true;
            int const y = Attribute(child, u"Y").ToInt();
            bool present = false;
            TBString const weight = Attribute(child, u"W", present);
            if (present)
                grid->SetRowWeight(y, Finite(weight));
            TBString const height = Attribute(child, u"S", present);
            if (present)
                grid->SetRowHeight(y, Finite(height));
            continue;
        }
        if (!!grid && name == u"PageBreak")
        {
            TBString const text = Attribute(child, u"Break");
            TBUILayoutGrid::Break value = TBUILayoutGrid::BreakNeutral;
            if (ParseBreak(text, value) != 0)
            {
                TBError::Set(__FILE__, __LINE__, "CreateR.SyntaxError.Break") << text;
                return 1;
            }
            grid->SetRowBreak(Attribute(child, u"Y").ToInt(), value);
            continue;
        }
        if (!!grid && name == u"RCC")
        {
            grid->SetRatioCell(Attribute(child, u"X").ToInt(), Attribute(child, u"Y").ToInt(),
                               Attribute(child, u"R").ToFloat());
            continue;
        }

        // A widget element.
        TBString id = Attribute(child, u"ID");
        // The ID is the key of both the widget table and the grid cell, so a widget without one
        // gets a generated one, such as "AutoID0".
        if (id.IsEmpty())
        {
            id = u"AutoID" + TBString::FromInt(int(gAutoID));
            gAutoID++;
        }
        R<TBWUIWidget> widget(TBWUIWidget::Create(name, id, container));
        // Remembered because the fallback widget might be a container as well, and its child
        // elements must not be built here.
        bool const byOwnName = !!widget;
        if (!widget)
            widget = R<TBWUIWidget>(TBWUIWidget::Create(kXmlWidgetClass, id, container));
        if (!widget)
        {
            TBError::Set(__FILE__, __LINE__, "CreateR.UnknownWidget") << name;
            return 1;
        }
        R<TBWUIContainer> nested;
        if (byOwnName)
            nested.SafeSet(widget);
        // No recursion will visit these children, so their callbacks are gathered now. Doing it
        // for nested containers too would record them twice.
        if (!nested)
            for (i32 k = 0; k < child.children.GetCount(); k++)
                if (child.children[k].name == u"Callback")
                    AddCallback(widget, child.children[k]);
        // Entered before Init, so the widget is already in the table while Init runs.
        m_widgets.Set(id, widget);
        if (widget->Init(child) != 0)
            return 1;
        // The reference is empty if the widget was deleted during Init. It then gets no cell and
        // uses up no row.
        if (!widget)
            continue;
        TBString const styleClass = Attribute(child, u"style-class");
        if (!styleClass.IsEmpty())
            widget->SetStyleClass(styleClass);

        TBString const rowText = Attribute(child, u"Y");
        TBString const columnSpan = Attribute(child, u"W");
        TBString const rowSpan = Attribute(child, u"H");
        // Without Y a widget goes one row below the previous one: no Y, Y="4", no Y gives rows 0,
        // 4 and 5.
        int const row = rowText.IsEmpty() ? rowCounter + 1 : rowText.ToInt();
        rowCounter = row;
        // A window has a native frame of its own and takes no cell in the parent's grid, though it
        // has already advanced the row counter.
        if (!!grid && !widget->GetType()->IsKindOf(TBWUIWindow::GetClassType()))
            grid->SetCell(id, TBRect::AlignmentFromString(Attribute(child, u"A")),
                          Attribute(child, u"X").ToInt(), row, columnSpan.IsEmpty() ? 1 : columnSpan.ToInt(),
                          rowSpan.IsEmpty() ? 1 : rowSpan.ToInt(),
                          TBUILayoutGrid::Margins(Finite(Attribute(child, u"margin-left")),
                                                  Finite(Attribute(child, u"margin-right")),
                                                  Finite(Attribute(child, u"margin-top")),
                                                  Finite(Attribute(child, u"margin-bottom"))));
        if (!!nested && _CreateR(nested, child, depth + 1) != 0)
            return 1;
    }

    // Three widgets without Y end at row 2, which then gets the weight. It is the last widget in
    // document order that decides, not the highest row number.
    if (!!grid && container->GetChildren().GetCount() > 0)
    {
        if (!rowsDeclared)
            grid->SetRowWeight(rowCounter, kLastLineWeight);
        if (!columnsDeclared)
            grid->SetColumnWeight(0, kLastLineWeight);
    }
    return 0;
}

// Only records the script with its position in the XML; nothing is connected or run here. A
// callback is synchronous unless async is exactly "true".
void TBWUIXml::AddCallback(R<TBWUIWidget> const& widget, TBXmlDom const& element)
{
    CallbackScript& callback = m_callbacks.Add();
    callback.widget = widget;
    callback.event = Attribute(element, u"Event");
    callback.script = element.text;
    callback.synchronous = Attribute(element, u"async") == u"true" ? 0 : 1;
    callback.line = element.line;
    callback.column = element.column;
}

// An unknown ID gives an empty reference, so callers must test the result.
R<TBWUIWidget> TBWUIXml::GetWidget(TBString const& id) const
{
    int found = 0;
    R<TBWUIWidget> const& widget = m_widgets.Get(id, found);
    return found ? widget : R<TBWUIWidget>();
}
