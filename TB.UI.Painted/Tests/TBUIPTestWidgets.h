// Painted widgets of the tests: a solid block in one colour that keeps a journal of the mouse
// calls and events it gets, and a painted container that can be made modal.
#pragma once

#include "TBUIPContainer.h"
#include "TBUIPControl.h"
#include "TBUIPainter.h"

#include <string>
#include <vector>

// A block filled with its colour (beyond its rectangle by the overreach); its journal names every mouse call
// and fired event in order.
class TBUIPTestBlock : public TBUIPControl
{
    TB_CLASS(TBUIPTestBlock, TBUIPControl)
public:
    TBUIPTestBlock(TBString const& name, R<TBWUIContainer> const& parent)
        : TBUIPControl(name, parent), color(0xFF808080u)
    {
        static TBEvent const events[] = {
            EventClick(), EventDoubleClick(), EventRightClick(), EventDragStart(), EventDragEnd(),
            EventEnter(), EventLeave(),       EventMoveOver(),   EventLongPress(), EventDrag()};
        for (TBEvent const& e : events)
            Connect(R<TBObject>(this), e, &TBUIPTestBlock::_OnEvent, R<TBObject>());
    }

    void Paint(TBUIPainter& painter) override
    {
        TBRect const& r = GetRect();
        painter.SetColor(color);
        (void)painter.FillRect(
            TBRect(-overreach, -overreach, r.right - r.left + overreach, r.bottom - r.top + overreach));
        paints++;
    }
    TBVector2 GetMinSize() override { return minSize; }
    using TBUIPControl::GetMinSize;

    void OnPressed(TBPoint2 const& p) override
    {
        Log("Pressed", p);
        TBUIPControl::OnPressed(p);
    }
    void OnReleased(TBPoint2 const& p) override
    {
        Log("Released", p);
        TBUIPControl::OnReleased(p);
    }
    void OnClick(TBPoint2 const& p) override
    {
        Log("OnClick", p);
        TBUIPControl::OnClick(p);
    }
    void OnRightClick(TBPoint2 const& p) override
    {
        Log("OnRightClick", p);
        TBUIPControl::OnRightClick(p);
    }
    void OnDoubleClick(TBPoint2 const& p) override
    {
        Log("OnDoubleClick", p);
        TBUIPControl::OnDoubleClick(p);
    }
    void OnSlowDoubleClick(TBPoint2 const& p) override
    {
        Log("OnSlowDoubleClick", p);
        TBUIPControl::OnSlowDoubleClick(p);
    }
    void OnDragStart(TBPoint2 const& p) override
    {
        Log("OnDragStart", p);
        TBUIPControl::OnDragStart(p);
    }
    void OnDrag(TBPoint2 const& p, TBVector2 const& d) override
    {
        Log("OnDrag", p, &d);
        TBUIPControl::OnDrag(p, d);
    }
    void OnDragEnd(TBPoint2 const& p, TBVector2 const& d) override
    {
        Log("OnDragEnd", p, &d);
        TBUIPControl::OnDragEnd(p, d);
    }
    void OnWheel(TBPoint2 const& p, float delta) override
    {
        TBVector2 const d(delta, 0.0f);
        Log("OnWheel", p, &d);
        if (forwardWheel)
            TBUIPControl::OnWheel(p, delta);
    }
    TBString GetDumpText() override { return dumpText; }

    // "Name:Call(x,y)" or "Name:Call(x,y;dx,dy)"; events as "Name:!Event".
    void Log(char const* call, TBPoint2 const& p, TBVector2 const* d = nullptr)
    {
        std::string line = TBFilePathText(GetName()) + ":" + call + "(" + Num(p.x) + "," + Num(p.y);
        if (d)
            line += ";" + Num(d->x) + "," + Num(d->y);
        Journal().push_back(line + ")");
    }

    static std::vector<std::string>& Journal()
    {
        static std::vector<std::string>& journal = *new std::vector<std::string>;
        return journal;
    }

    TBUIColor color;
    // How far the fill reaches beyond the rectangle on every side.
    float overreach = 0.0f;
    TBVector2 minSize;
    TBString dumpText;
    bool forwardWheel = false;
    int paints = 0;

private:
    static std::string Num(float v)
    {
        char buffer[32];
        snprintf(buffer, sizeof buffer, "%g", double(v));
        return buffer;
    }
    static std::string TBFilePathText(TBString const& text)
    {
        std::string out;
        for (i32 i = 0; i < text.GetLength(); i++)
            out += char(text.GetChars()[i]);
        return out;
    }
    void _OnEvent(R<TBObject> const&, TBEvent const& event, R<TBObject> const&)
    {
        std::string name = TBFilePathText(TBString(event.GetName()));
        Journal().push_back(TBFilePathText(GetName()) + ":!" + name.substr(name.find("::") + 2));
    }
};

// A painted container that counts as visible and can stand for a modal one.
class TBUIPTestGroup : public TBUIPContainer
{
    TB_CLASS(TBUIPTestGroup, TBUIPContainer)
public:
    using TBUIPContainer::TBUIPContainer;
};
