// The popups of the drop-down widgets in headless tests: their list and a click on an entry
// through the popup window's events, as the layer would deliver it.
#pragma once

#include "TBPlatformTest.h"
#include "TBUIPItemBrowser.h"
#include "TBWUIContainer.h"
#include "TBWUIPRoot.h"
#include "TBWUIWindow.h"

#include <gtest/gtest.h>

// The first child of the container with the name, if it is a T; null otherwise.
template <class T> T* TBUIPChildNamed(TBWUIContainer* container, char16_t const* name)
{
    if (!container)
        return nullptr;
    TBTList<R<TBWUIWidget>> const& children = container->GetChildren();
    for (i32 i = 0; i < children.GetCount(); i++)
        if (!!children[i] && children[i]->GetName() == name)
        {
            R<T> typed;
            typed.SafeSet(children[i]);
            return typed.Get();
        }
    return nullptr;
}

// The "Browser" of a popup window's "Root"; null when the window has no such list.
inline TBUIPItemBrowser* TBUIPPopupBrowser(TBWUIWindow* popup)
{
    if (!popup || popup->GetChildren().GetCount() != 1)
        return nullptr;
    R<TBWUIPRoot> root;
    root.SafeSet(popup->GetChildren()[0]);
    return TBUIPChildNamed<TBUIPItemBrowser>(root.Get(), u"Browser");
}

// Paints the popup's list, then presses and releases the button over the entry, delivering
// the events with pump after each.
inline void TBUIPClickPopupEntry(TBWUIWindow* popup, char16_t const* entry, void (*pump)())
{
    TBUIPItemBrowser* browser = TBUIPPopupBrowser(popup);
    ASSERT_NE(browser, nullptr);
    auto* root = static_cast<TBWUIPRoot*>(browser->GetParent().Get());
    ASSERT_EQ(0u, root->Render());
    TBRect const item = browser->GetItemRect(TBString(entry));
    ASSERT_FALSE(item.right < item.left) << "entry not painted";
    TBPlat::Event e;
    e.window = root->GetNativeWindow();
    e.x = int(browser->GetRect().left + (item.left + item.right) * 0.5f);
    e.y = int(browser->GetRect().top + (item.top + item.bottom) * 0.5f);
    e.button = 1;
    for (TBPlat::EventKind kind : {TBPlat::EventKind::MouseDown, TBPlat::EventKind::MouseUp})
    {
        e.kind = kind;
        ASSERT_EQ(0u, TBPlat::Test::Inject(e));
        pump();
    }
}
