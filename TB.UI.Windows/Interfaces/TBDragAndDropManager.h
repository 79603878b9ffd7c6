// The drag of a named item or of an object inside the application: one at a time, with the
// widget it started from, which shows the pointing hand while it lasts.
#pragma once

#include "TBEventSource.h"
#include "TBString.h"

class TBWUIWidget;

class TBDragAndDropManager : public TBEventSource
{
    TB_CLASS(TBDragAndDropManager, TBEventSource)
public:
    // Process-wide, made on first use, never destroyed.
    static TBDragAndDropManager& GetInstance();

    // Registered, never fired.
    static TBEvent EventDrag();
    static TBEvent EventDragEnd();

    // An empty name ends the current drag. Returns 0.
    u32 StartDrag(TBString const& name, R<TBWUIWidget> const& source);
    // A null object ends the current drag. Returns 0.
    u32 StartDrag(R<TBObject> const& object, R<TBWUIWidget> const& source);
    // Fires "TBDragAndDropManager::DragEnd" when a drag is active, before the name and the
    // object are cleared (its handlers read what was dropped). Returns 0.
    u32 EndDrag();

    // While a name or a living object is dragged.
    bool IsDragging() const { return !m_name.IsEmpty() || !!m_object; }
    TBString const& GetName() const { return m_name; }
    R<TBObject> const& GetObject() const { return m_object; }
    R<TBWUIWidget> const& GetSource() const { return m_source; }

private:
    TBDragAndDropManager();

    TBString m_name;
    R<TBObject> m_object;
    R<TBWUIWidget> m_source;
};
