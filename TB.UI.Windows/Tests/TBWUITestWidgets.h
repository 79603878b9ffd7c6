// Widgets of the toolkit's tests: visible (the base answers invisible), with a settable minimum
// size, focus and Return answers, and a journal of what reached them.
#pragma once

#include "TBStringList.h"
#include "TBWUIContainer.h"
#include "TBXmlDom.h"

// Every key, focus change and Return offer that reached a test widget, oldest first.
inline TBStringList& TBWUITestJournal()
{
    static TBStringList& journal = *new TBStringList;
    return journal;
}

// Counts the firings of the events it is connected to.
struct TBWUITestEventCounter : TBObject
{
    int count = 0;
    void OnEvent(R<TBObject> const&, TBEvent const&, R<TBObject> const&) { count++; }
    void Watch(TBEventSource* source, TBEvent const& event)
    {
        source->Connect(R<TBObject>(this), event, &TBWUITestEventCounter::OnEvent, R<TBObject>());
    }
};

// What both test classes answer: visibility, focus, Return, and the journal of keys and focus.
template <class Base> class TBWUITestBehaviour : public Base
{
public:
    TBWUITestBehaviour(TBString const& name, R<TBWUIContainer> const& parent) : Base(name, parent) {}

    void SetVisible(bool visible) override { m_visible = visible; }
    bool IsVisible() override { return m_visible; }
    bool AcceptsFocus() override { return m_acceptsFocus; }
    u32 OnReturnKey() override
    {
        TBWUITestJournal() << u"return:" + this->GetName();
        return m_handlesReturn ? 0 : 1;
    }
    void OnKeyDown(TBString const& key) override { Log(u"down:", key); }
    void OnKeyPress(TBString const& key) override { Log(u"press:", key); }
    void OnKeyUp(TBString const& key) override { Log(u"up:", key); }
    void OnFocus() override { TBWUITestJournal() << u"focus:" + this->GetName(); }
    void OnUnfocus() override { TBWUITestJournal() << u"unfocus:" + this->GetName(); }

    bool m_visible = true;
    bool m_acceptsFocus = false;
    bool m_handlesReturn = false;

private:
    void Log(char16_t const* what, TBString const& key)
    {
        TBWUITestJournal() << what + this->GetName() + u":" + key;
    }
};

class TBWUITestWidget : public TBWUITestBehaviour<TBWUIWidget>
{
    TB_CLASS(TBWUITestWidget, TBWUIWidget)
public:
    TBWUITestWidget(TBString const& name, R<TBWUIContainer> const& parent)
        : TBWUITestBehaviour<TBWUIWidget>(name, parent)
    {
    }

    TBVector2 GetMinSize() override
    {
        m_minSizeCalls++;
        return m_minSize;
    }
    // With an area set, the height is what that area needs at the width (text that wraps).
    TBVector2 GetMinSize(float width) override
    {
        m_minSizeCalls++;
        if (m_area <= 0.0f || width <= 0.0f)
            return m_minSize;
        float w = width < m_minSize.x ? m_minSize.x : width;
        return TBVector2(m_minSize.x, m_area / w);
    }
    void OnRectChanged() override { m_rectChanges++; }
    // "minw" and "minh" of a layout element set the minimum size.
    u32 Init(TBXmlDom const& element) override
    {
        int hasWidth = 0;
        int hasHeight = 0;
        TBString const width = element.attributes.Get(u"minw", hasWidth);
        TBString const height = element.attributes.Get(u"minh", hasHeight);
        if (hasWidth)
            m_minSize.x = width.ToFloat();
        if (hasHeight)
            m_minSize.y = height.ToFloat();
        return TBWUITestBehaviour<TBWUIWidget>::Init(element);
    }

    TBVector2 m_minSize;
    float m_area = 0.0f;
    int m_minSizeCalls = 0;
    int m_rectChanges = 0;
};

class TBWUITestContainer : public TBWUITestBehaviour<TBWUIContainer>
{
    TB_CLASS(TBWUITestContainer, TBWUIContainer)
public:
    TBWUITestContainer(TBString const& name, R<TBWUIContainer> const& parent)
        : TBWUITestBehaviour<TBWUIContainer>(name, parent)
    {
    }

    void OnLayout() override { m_layouts++; }
    bool IsSizedByContent() override { return m_sizedByContent; }

    bool m_sizedByContent = true;
    int m_layouts = 0;
};
