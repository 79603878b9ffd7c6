#include "TBWUIMenu.h"
#include "TBFilePath.h"
#include "TBFloatToInt.h"
#include "TBGlobalUnlock.h"
#include "TBPlatform.h"
#include "TBStreamConsole.h"
#include "TBStreamWriter.h"
#include "TBWUIMenuItemButton.h"
#include "TBWUIMenuItemCheckButton.h"
#include "TBWUIContainer.h"
#include "TBWUIWidget.h"

#include <vector>

namespace
{
// What the console is told; a menu that cannot show counts as dismissed.
void Tell(TBString const& line)
{
    (void)TBStreamConsole::GetWriter().Write(u"## " + line + u"\n");
}
} // namespace

TBWUIMenu::TBWUIMenu()
{
}

TBWUIMenu::~TBWUIMenu()
{
    TBTList<R<TBWUIMenuItem>> const items(m_items);
    for (i32 i = 0; i < items.GetCount(); i++)
        delete items[i].Get();
    m_items.RemoveAll();
    m_rows.RemoveAll();
}

u32 TBWUIMenu::Popup(R<TBWUIWidget> const& widget, TBVector2 const& point)
{
    TBWUIWidget* const target = widget.Get();
    if (target == nullptr)
    {
        Tell(u"no menu without a widget to show it at");
        return 0;
    }
    // The widget's rectangle is in its parent's coordinates: add the origins up to the window.
    float x = target->GetRect().left;
    float y = target->GetRect().top;
    TBWUIWidget* window = target->GetParent().Get();
    for (; window != nullptr && window->GetWindowRef() == 0; window = window->GetParent().Get())
    {
        x += window->GetRect().left;
        y += window->GetRect().top;
    }
    if (window == nullptr)
    {
        Tell(u"the menu is not shown: no window holds \"" + target->GetPath() + u"\"");
        return 0;
    }
    TBVector2 const origin = window->GetWindowContentOrigin();
    i32 const left = TBTruncToInt(x + point.x) + TBTruncToInt(origin.x);
    i32 const top = TBTruncToInt(y + point.y) + TBTruncToInt(origin.y);

    std::vector<TBPlat::MenuRow> rows;
    std::vector<u32> commands;
    for (i32 i = 0; i < m_rows.GetCount(); i++)
    {
        rows.push_back(TBPlat::MenuRow{TBFilePath(m_rows[i].text).ToUTF8(), m_rows[i].enabled});
        commands.push_back(m_rows[i].commandID);
    }
    // Null once the menu is gone: the lock is released while the menu is open.
    R<TBObject> const self(this);
    u32 result;
    int32_t chosen = 0;
    std::string reason;
    {
        TBGlobalUnlock unlock;
        result = TBPlat::MenuPopup(rows, left, top, chosen);
        if (result != 0)
            reason = TBPlat::LastError();
    }
    if (result != 0)
    {
        Tell(u"the menu could not be shown: " + TBString::FromBytes(reason.c_str(), TBString::kEncodingUTF8));
        return 0;
    }
    if (chosen < 1 || size_t(chosen) > commands.size())
        return 0;

    // The row's item by its command ID: it may have gone while the menu was open.
    R<TBWUIMenuItem> const item = TBWUIMenuItem::Find(commands[size_t(chosen) - 1]);
    if (!item || !self)
        return 0;
    // Nothing of the menu is touched from here: a handler may delete it.
    TBType const* const type = item->GetType();
    if (type->IsKindOf(TBWUIMenuItemButton::GetClassType()))
        item->Fire(TBWUIMenuItemButton::GetClickEvent(), self);
    else if (type->IsKindOf(TBWUIMenuItemCheckButton::GetClassType()))
        item->Fire(TBWUIMenuItemCheckButton::GetClickEvent(), self);
    return 0;
}

void TBWUIMenu::_AddItem(TBWUIMenuItem* item)
{
    m_items.Add(R<TBWUIMenuItem>(item));
}

void TBWUIMenu::_AppendRow(TBString const& text, u32 commandID)
{
    m_rows.Add(TBWUIMenuRow{text, true, commandID});
}

void TBWUIMenu::_RemoveRows(u32 commandID)
{
    for (i32 i = m_rows.GetCount() - 1; i >= 0; i--)
        if (m_rows[i].commandID == commandID)
            m_rows.Remove(i);
}

void TBWUIMenu::_SetRowText(u32 commandID, TBString const& text)
{
    for (i32 i = 0; i < m_rows.GetCount(); i++)
        if (m_rows[i].commandID == commandID)
            m_rows[i].text = text;
}

void TBWUIMenu::_SetRowEnabled(u32 commandID, bool enabled)
{
    for (i32 i = 0; i < m_rows.GetCount(); i++)
        if (m_rows[i].commandID == commandID)
            m_rows[i].enabled = enabled;
}
