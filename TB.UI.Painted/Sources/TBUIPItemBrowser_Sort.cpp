// The item browser's list: the owner's URLs, sorted through the item view when the view would
// change their order, and the items made for the URLs shown, kept while they stay listed.
#include "TBUIPItemBrowser.h"

void TBUIPItemBrowser::EnsureItemView()
{
    if (!m_itemView)
        m_itemView.SetObject(new TBUIPItemView(R<TBUIPWidget>(this)));
}

u32 TBUIPItemBrowser::SetItems(TBTList<TBString> const& items)
{
    // One copy while the shown list is the owner's order: a long listing comes sorted.
    m_shownItems = items;
    m_allItems.RemoveAll();
    m_allShown = true;
    Refresh(false);
    return 0;
}

u32 TBUIPItemBrowser::SetItemView(R<TBUIPItemView> const& view)
{
    if (view.Get() == m_itemView.Get())
        return 0;
    m_itemView.SetObject(view.Get());
    Refresh(true);
    return 0;
}

void TBUIPItemBrowser::Refresh(bool notify)
{
    EnsureItemView();
    (void)m_itemView->Update();
    if (!m_allShown)
        m_shownItems = m_allItems;
    if (m_sortable && !!m_itemView && !(m_allShown && m_itemView->IsSorted(m_shownItems)))
    {
        // The owner's order is the start of every later sort: kept aside before the first
        // that may change it.
        if (m_allShown)
        {
            m_allItems = m_shownItems;
            m_allShown = false;
        }
        (void)m_itemView->Sort(m_sortColumn, m_sortOrder, m_shownItems);
    }
    _DropUnlistedItems();
    m_painted.RemoveAll();
    bool const hadSelection = m_selection.GetCount() > 0;
    m_selection.RemoveAll();
    if (hadSelection && notify)
    {
        R<TBUIPItemBrowser> self(this);
        Fire(EventSelection(), R<TBObject>());
        if (!self)
            return;
    }
    UpdateScroll();
    RequestRedraw();
}

void TBUIPItemBrowser::_DropUnlistedItems()
{
    // A browser that walks many folders would otherwise keep every item it ever showed. Only
    // items shown since their URL was listed exist, so a new browser has none to look up.
    if (m_items.GetCount() == 0)
        return;
    TBTList<u8> listed;
    listed.Reserve(m_items.GetCount());
    for (i32 i = 0; i < m_items.GetCount(); i++)
        listed.Add(0);
    i32 kept = 0;
    for (i32 i = 0; i < m_shownItems.GetCount() && kept < m_items.GetCount(); i++)
    {
        int found = 0;
        i32 const slot = m_itemSlots.Get(m_shownItems[i], found);
        if (found && !listed[slot])
        {
            listed[slot] = 1;
            kept++;
        }
    }
    if (kept == m_items.GetCount())
        return;
    TBTList<Item*> items;
    items.Reserve(kept);
    m_itemSlots.RemoveAll();
    for (i32 i = 0; i < m_items.GetCount(); i++)
    {
        if (!listed[i])
        {
            delete m_items[i];
            continue;
        }
        m_itemSlots.Set(m_items[i]->url, items.GetCount());
        items.Add(m_items[i]);
    }
    m_items = items;
}

TBUIPItemBrowser::Item const* TBUIPItemBrowser::GetItem(TBString const& url) const
{
    int found = 0;
    i32 const slot = m_itemSlots.Get(url, found);
    return found ? m_items[slot] : nullptr;
}

TBRect TBUIPItemBrowser::GetItemRect(TBString const& url) const
{
    Item const* item = GetItem(url);
    return item && item->paintStamp == m_paintStamp ? item->rect : TBRect::Empty();
}

TBUIPItemBrowser::Item* TBUIPItemBrowser::_GetShownItem(int index)
{
    if (index < 0 || index >= m_shownItems.GetCount())
        return nullptr;
    TBString const& url = m_shownItems[index];
    int found = 0;
    i32 const slot = m_itemSlots.Get(url, found);
    if (found)
        return m_items[slot];
    // First shown: the view is asked for its name and details now, once while the URL stays listed.
    EnsureItemView();
    Item* item = m_items.Add(new Item);
    item->url = url;
    item->name = m_itemView->GetName(url);
    item->details = m_itemView->GetDetails(url);
    m_itemSlots.Set(url, m_items.GetCount() - 1);
    return item;
}
