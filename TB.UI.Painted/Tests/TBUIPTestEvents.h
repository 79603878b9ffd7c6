// A listener that logs the named events it is connected to, by their short names, and may run
// an action on each (to delete the source in the middle of its own call, say).
#pragma once

#include "TBEventSource.h"

#include <functional>
#include <string>
#include <vector>

class TBUIPTestEvents : public TBObject
{
    TB_CLASS(TBUIPTestEvents, TBObject)
public:
    void Listen(TBEventSource* source, TBEvent const& event)
    {
        source->Connect(R<TBObject>(this), event, &TBUIPTestEvents::_OnEvent, R<TBObject>());
    }

    // How often an event of that short name ("TabChanged") came.
    int Count(std::string const& name) const
    {
        int count = 0;
        for (std::string const& n : names)
            count += n == name ? 1 : 0;
        return count;
    }

    std::vector<std::string> names;
    std::vector<TBObject*> sources;
    std::function<void(std::string const&)> action;

private:
    void _OnEvent(R<TBObject> const& source, TBEvent const& event, R<TBObject> const&)
    {
        TBString const full(event.GetName());
        std::string name;
        for (i32 i = 0; i < full.GetLength(); i++)
            name += char(full.GetChars()[i]);
        names.push_back(name.substr(name.find("::") + 2));
        sources.push_back(source.Get());
        if (action)
            action(names.back());
    }
};
