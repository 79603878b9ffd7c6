// An entry of a pop-up menu. Every item gets a command ID that is unique in the process (IDs are
// never reused) and is found again by it; the menu that it belongs to owns it.
#pragma once

#include "TBEventSource.h"
#include "TBString.h"

class TBWUIMenu;

class TBWUIMenuItem : public TBEventSource
{
    TB_CLASS(TBWUIMenuItem, TBEventSource)
public:
    // The first command ID of the process; each item takes the next.
    static constexpr u32 kFirstCommandID = 120872;

    // Enters the item dictionary and the menu's list of items.
    TBWUIMenuItem(R<TBWUIMenu> const& menu, TBString const& text);
    // Leaves the dictionary; its rows leave the menu.
    ~TBWUIMenuItem() override;
    TBWUIMenuItem(TBWUIMenuItem const&) = delete;
    TBWUIMenuItem& operator=(TBWUIMenuItem const&) = delete;

    // The living item with that command ID; null for none.
    static R<TBWUIMenuItem> Find(u32 commandID);

    // Changes the text of the item's rows when it differs from the one they show; the item's own
    // text stays the one it was made with.
    void SetText(TBString const& text);
    // Enables or disables the item's row when the flag changes.
    void SetEnabled(bool enabled);

    R<TBWUIMenu> const& GetMenu() const { return m_menu; }
    u32 GetCommandID() const { return m_commandID; }
    TBString const& GetText() const { return m_text; }
    // The text the rows show.
    TBString const& GetNativeText() const { return m_nativeText; }
    bool IsEnabled() const { return m_enabled; }
    // Not used by the menu.
    R<TBObject> const& GetData() const { return m_data; }
    void SetData(R<TBObject> const& data) { m_data = data; }

private:
    R<TBWUIMenu> m_menu;
    bool m_enabled;
    u32 m_commandID;
    TBString m_text;
    TBString m_nativeText;
    R<TBObject> m_data;
};
