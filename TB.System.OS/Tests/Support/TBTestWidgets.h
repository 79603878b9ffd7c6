// Stand-ins for the window toolkit's classes that the foundation's registries create:
// the foundation's test programs link these instead of the toolkit.
#pragma once

#include "TBObject.h"
#include "TBString.h"

class TBWUIContainer;

// Keeps what the widget registry hands a widget: its name and its parent.
class TBWUIWidget : public TBObject
{
    TB_CLASS(TBWUIWidget, TBObject)
public:
    TBWUIWidget(TBString const& name, R<TBWUIContainer> const& parent) : m_name(name), m_parent(parent) {}

    TBString const& GetName() const { return m_name; }
    R<TBWUIContainer> const& GetParent() const { return m_parent; }

private:
    TBString m_name;
    R<TBWUIContainer> m_parent;
};

class TBWUIContainer : public TBWUIWidget
{
    TB_CLASS(TBWUIContainer, TBWUIWidget)
public:
    using TBWUIWidget::TBWUIWidget;
};

// The popup's constructor takes a flag by reference; the registry passes false.
class TBWUIPopup : public TBWUIWidget
{
    TB_CLASS(TBWUIPopup, TBWUIWidget)
public:
    TBWUIPopup(TBString const& name, R<TBWUIContainer> const& parent, bool& flag)
        : TBWUIWidget(name, parent), m_flag(flag)
    {
    }

    bool GetFlag() const { return m_flag; }

private:
    bool m_flag;
};

class TBWUILayout : public TBObject
{
    TB_CLASS(TBWUILayout, TBObject)
};

class TBUICommand : public TBObject
{
    TB_CLASS(TBUICommand, TBObject)
};
