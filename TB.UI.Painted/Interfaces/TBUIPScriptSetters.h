// Layout attributes that reach a painted widget through setters it publishes to scripts
// (TBWUIWidget::SetAttribute calls "Set" + the attribute's name): the invoker of a setter that
// takes one text, and the publication of a widget class's setters.
#pragma once

#include "TBBoxing.h"
#include "TBScript.h"

struct TBUIPScriptSetters
{
    // Calls the setter on a widget of class W with the text; a target of another class is left
    // alone. Always 0.
    template <class W, void (W::*Setter)(TBString const&)>
    static u32 InvokeText(R<TBObject> const& target, TBString const&, TBTList<R<TBObject>> const& arguments,
                          TBTList<R<TBObject>>&)
    {
        R<W> widget;
        widget.SafeSet(target);
        if (!!widget && arguments.GetCount() == 1)
            (widget.Get()->*Setter)(TBBoxing<TBString>::Unbox(arguments[0]));
        return 0;
    }

    // One text argument, for the method tables of such setters.
    static TBScript::Argument const* OneText()
    {
        static TBScript::Argument const arguments[] = {{u"value", u"TBString", 0}, {nullptr, nullptr, 0}};
        return arguments;
    }

    // Publishes the class unless it is published already (a program may publish it itself).
    static void Publish(TBType const* type, TBScript::ObjectClass const* description)
    {
        if (!TBScript::GetClassRegistry().Contains(type->GetName()))
            (void)TBScript::RegisterClass(type, description); // cannot fail: the name is free
    }
};
