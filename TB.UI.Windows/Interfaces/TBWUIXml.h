// The layout builder: turns a layout file into a live widget tree under an existing container,
// and remembers every widget it built by ID and every "Callback" element it met.
#pragma once

#include "TBObject.h"
#include "TBString.h"
#include "TBTDictionary.h"
#include "TBTList.h"
#include "TBTypes.h"

class TBStream;
class TBWUIContainer;
class TBWUIWidget;
class TBXmlDom;

// One "Callback" element: the script that handles an event of a widget (TBWUIXml::CallbackScript).
struct TBWUIXmlCallbackScript
{
    TBWUIXmlCallbackScript() : synchronous(1), line(0), column(0) {}

    R<TBWUIWidget> widget;
    // The "Event" attribute; empty when missing.
    TBString event;
    // The element's text.
    TBString script;
    // 0 when "async" is "true".
    i32 synchronous;
    u32 line;
    u32 column;
};
TB_RELOCATABLE(TBWUIXmlCallbackScript);

class TBWUIXml : public TBObject
{
    TB_CLASS(TBWUIXml, TBObject)
public:
    // Layout files nest no deeper than this; a deeper element fails the build.
    static constexpr i32 kMaxNesting = 256;

    typedef TBWUIXmlCallbackScript CallbackScript;

    TBWUIXml();
    ~TBWUIXml() override;

    // The application resource "WUI/" + name + ".xml" through Parse.
    [[nodiscard]] u32 Load(R<TBWUIContainer> const& root, TBString const& name);
    // Parses the stream and builds its document element into the root container.
    [[nodiscard]] u32 Parse(R<TBWUIContainer> const& root, TBStream& stream);
    // Empties the widgets and callbacks, then builds. A failure stops where it stands: what was
    // built stays in its containers and in the dictionary.
    [[nodiscard]] u32 Create(R<TBWUIContainer> const& root, TBXmlDom const& element);
    // Builds the element that describes the container into it.
    [[nodiscard]] u32 CreateR(R<TBWUIContainer> const& container, TBXmlDom const& element);
    void AddCallback(R<TBWUIWidget> const& widget, TBXmlDom const& element);

    // Null for an unknown ID.
    R<TBWUIWidget> GetWidget(TBString const& id) const;
    TBTDictionary<TBString, R<TBWUIWidget>>& GetWidgets() { return m_widgets; }
    TBTList<CallbackScript> const& GetCallbacks() const { return m_callbacks; }

private:
    [[nodiscard]] u32 _CreateR(R<TBWUIContainer> const& container, TBXmlDom const& element, i32 depth);

    TBTList<CallbackScript> m_callbacks;
    TBTDictionary<TBString, R<TBWUIWidget>> m_widgets;
};
