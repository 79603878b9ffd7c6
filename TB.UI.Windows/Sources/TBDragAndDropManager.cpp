/*
 * Keeps the one drag of a shared manager: a name or an object, together with the source widget,
 * whose cursor shows the drag. Starting with an empty name or a null object ends the current drag
 * instead. EndDrag fires its event while the dragged data is still set, so handlers can read it,
 * and clears the data afterwards.
 */
#include "TBDragAndDropManager.h"
#include "TBEventRegister.h"
#include "TBWUIWidget.h"

namespace
{
constexpr char16_t kEventDrag[] = u"TBDragAndDropManager::Drag";
constexpr char16_t kEventDragEnd[] = u"TBDragAndDropManager::DragEnd";
const TBEventRegister kRegisterDrag(u"TBDragAndDropManager", u"Drag", TBEvent(kEventDrag));
const TBEventRegister kRegisterDragEnd(u"TBDragAndDropManager", u"DragEnd", TBEvent(kEventDragEnd));
} // namespace

TBDragAndDropManager::TBDragAndDropManager()
{
}

TBDragAndDropManager& TBDragAndDropManager::GetInstance()
{
    // Allocated on first use and not deleted by any static destructor, so it stays usable during
    // exit.
    static TBDragAndDropManager& manager = *new TBDragAndDropManager;
    return manager;
}

TBEvent TBDragAndDropManager::EventDrag()
{
    return TBEvent(kEventDrag);
}

TBEvent TBDragAndDropManager::EventDragEnd()
{
    return TBEvent(kEventDragEnd);
}

u32 TBDragAndDropManager::StartDrag(TBString const& name, R<TBWUIWidget> const& source)
{
    if (name.IsEmpty())
        return EndDrag();
    m_name = name;
    // Name and object exclude each other: each overload clears what the other one sets.
    m_object = R<TBObject>();
    m_source = source;
    if (!!source)
        source->SetCursor(TBWUIWidget::CursorPointingHand);
    return 0;
}

u32 TBDragAndDropManager::StartDrag(R<TBObject> const& object, R<TBWUIWidget> const& source)
{
    if (!object)
        return EndDrag();
    m_name = TBString();
    m_object = object;
    m_source = source;
    if (!!source)
        source->SetCursor(TBWUIWidget::CursorPointingHand);
    return 0;
}

u32 TBDragAndDropManager::EndDrag()
{
    if (!IsDragging())
    {
        // The dragged object went meanwhile: nothing to announce, but the source points no more.
        R<TBWUIWidget> const source = m_source;
        m_source = R<TBWUIWidget>();
        if (!!source)
            source->SetCursor(TBWUIWidget::CursorArrow);
        return 0;
    }
    Fire(EventDragEnd(), R<TBObject>());
    m_name = TBString();
    m_object = R<TBObject>();
    R<TBWUIWidget> const source = m_source;
    // Cleared before the cursor call, so the manager no longer holds the source when the widget's
    // code runs.
    m_source = R<TBWUIWidget>();
    if (!!source)
        source->SetCursor(TBWUIWidget::CursorArrow);
    return 0;
}
