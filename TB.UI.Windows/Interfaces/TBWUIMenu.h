// A pop-up menu of a widget (the context menu of a text edit, of a tab frame): it owns its items,
// keeps the rows that the platform layer's menu shows, pops up at a point of a widget and turns
// the user's choice into the chosen item's "Click".
#pragma once

#include "TBObject.h"
#include "TBString.h"
#include "TBTList.h"
#include "TBTRelocatable.h"
#include "TBVector2.h"

class TBWUIMenuItem;
class TBWUIWidget;

// One row of the menu as shown: what the native menu would hold.
struct TBWUIMenuRow
{
    TBString text;
    bool enabled;
    u32 commandID;
};
TB_RELOCATABLE(TBWUIMenuRow);

class TBWUIMenu : public TBObject
{
    TB_CLASS(TBWUIMenu, TBObject)
public:
    TBWUIMenu();
    // Deletes every item.
    ~TBWUIMenu() override;
    TBWUIMenu(TBWUIMenu const&) = delete;
    TBWUIMenu& operator=(TBWUIMenu const&) = delete;

    // Shows the rows with the menu's top-left corner at the point (in the widget's coordinates)
    // and fires "Click" of the chosen item with the menu as argument; nothing when the menu is
    // dismissed. A widget none of whose ancestors has a window shows nothing. Returns 0. A
    // handler of the click may delete the menu.
    u32 Popup(R<TBWUIWidget> const& widget, TBVector2 const& point);

    // In order of construction; deleted items read null.
    TBTList<R<TBWUIMenuItem>> const& GetItems() const { return m_items; }
    // The rows of the clickable items, in order of construction.
    TBTList<TBWUIMenuRow> const& GetNativeMenu() const { return m_rows; }
    // Changes the rows behind the items' backs, as another owner of a native menu could.
    void SetRowTextForTesting(u32 commandID, TBString const& text) { _SetRowText(commandID, text); }

private:
    friend class TBWUIMenuItem;
    friend class TBWUIMenuItemButton;

    void _AddItem(TBWUIMenuItem* item);
    void _AppendRow(TBString const& text, u32 commandID);
    void _RemoveRows(u32 commandID);
    void _SetRowText(u32 commandID, TBString const& text);
    void _SetRowEnabled(u32 commandID, bool enabled);

    TBTList<R<TBWUIMenuItem>> m_items;
    TBTList<TBWUIMenuRow> m_rows;
};
