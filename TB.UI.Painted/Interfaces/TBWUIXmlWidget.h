// A composite widget defined in an XML file: a layout element whose name is no widget class
// becomes one, and the element name is its type. The widget finds the definition "<type>.xml"
// (in its ancestors' component folders, development folders or "#WUI"), builds its children
// from it with an embedded window controller, registers the definition's events and scripted
// methods as a script class of its own, and applies the element's attributes through the
// scripted setters. Scripts of the definition see the widget as "component".
#pragma once

#include "TBObjectCounterHandler.h"
#include "TBScript.h"
#include "TBTDictionary.h"
#include "TBUIPContainer.h"
#include "TBWUIController.h"

class TBXmlDom;

// One method's code and the line of its "Code" element (TBWUIXmlWidget::LineContent).
struct TBWUIXmlWidgetLineContent
{
    TBWUIXmlWidgetLineContent() : line(0) {}
    TBString text;
    u32 line;
};
TB_RELOCATABLE(TBWUIXmlWidgetLineContent);

// Per type: the definition's URL and the code of each method (TBWUIXmlWidget::ScriptContent).
struct TBWUIXmlWidgetScriptContent
{
    TBString path;
    TBTDictionary<TBString, TBWUIXmlWidgetLineContent> methods;
};
TB_RELOCATABLE(TBWUIXmlWidgetScriptContent);

class TBWUIXmlWidget : public TBUIPContainer
{
public:
    // The widget's own record, "TBWUIXmlWidget" with base TBUIPContainer.
    static TBType const* GetClassType();
    // The record of the type name (base TBWUIXmlWidget); the own record while it is empty.
    TBType const* GetType() const override;

    typedef TBWUIXmlWidgetLineContent LineContent;
    typedef TBWUIXmlWidgetScriptContent ScriptContent;

    TBWUIXmlWidget(TBString const& name, R<TBWUIContainer> const& parent);
    ~TBWUIXmlWidget() override;

    static TBEvent EventEnterKey();

    // Type name from the element, registration, definition, children, then the element's
    // attributes through the scripted setters. 1 on any failure; what was built stays. XML
    // widgets nested in each other's definitions deeper than 8 fail with "Init.TooDeep".
    [[nodiscard]] u32 Init(TBXmlDom const& element) override;
    // With "default-button": fires EnterKey and answers handled (0); else 1.
    u32 OnReturnKey() override;

    // Registers the type of this widget once per process (a failed registration stays entered).
    [[nodiscard]] u32 RegisterXmlWidget();
    // The definition of a type name, from the cache or found and loaded; "SearchXml.NotFound".
    [[nodiscard]] u32 SearchXml(TBString const& name, TBXmlDom& definition, TBString& url);
    // The common invoker of every scripted method of every XML-defined type.
    [[nodiscard]] static u32 Invoke(R<TBObject> const& target, TBString const& method,
                                    TBTList<R<TBObject>> const& arguments, TBTList<R<TBObject>>& results);

    bool IsDefaultButton() const { return m_defaultButton != 0; }

private:
    [[nodiscard]] u32 _Init(TBXmlDom const& element);

    TBWUIController m_controller;
    TBTDictionary<TBString, TBObjectCounterHandler<TBScript>> m_scripts;
    TBString m_typeName;
    u32 m_defaultButton;
};
