/*
 * Keeps one stack of change logs for undo and one for redo. BeginTransaction() opens the log that
 * receives the following changes; _Move() rolls the current log of one stack back into a log on
 * the other, so undo and redo are the same step in opposite directions. In each stack, current is
 * the index of the log in use, or -1 for none.
 */
#include "TBUIUndoRedo.h"
#include "TBError.h"

namespace
{
bool gUndoEnabled = true;
} // namespace

TBUIUndoRedo::~TBUIUndoRedo()
{
    _Clear(m_undo);
    _Clear(m_redo);
}

void TBUIUndoRedo::SetEnabled(bool enabled)
{
    gUndoEnabled = enabled;
}

bool TBUIUndoRedo::IsEnabled()
{
    return gUndoEnabled;
}

void TBUIUndoRedo::_DropAbove(Stack& stack, i32 index)
{
    while (stack.transactions.GetCount() > index + 1)
    {
        i32 last = stack.transactions.GetCount() - 1;
        stack.transactions[last].changeLog.Delete();
        stack.transactions.Remove(last);
    }
}

void TBUIUndoRedo::_Clear(Stack& stack)
{
    _DropAbove(stack, -1);
    stack.current = -1;
}

void TBUIUndoRedo::_Push(Stack& stack, TBString const& label)
{
    // An empty top log is reused under the new label, so commands that change nothing do not pile
    // up as undo steps.
    if (stack.current >= 0)
    {
        Transaction& top = stack.transactions[stack.current];
        if (!top.changeLog || top.changeLog->IsEmpty())
        {
            top.label = label;
            return;
        }
    }
    // A log that was rolled back stays above current until a push drops it here.
    _DropAbove(stack, stack.current);
    Transaction& added = stack.transactions.Add();
    added.changeLog = new TBChangeLog;
    added.label = label;
    added.reserved = 0;
    stack.current = stack.transactions.GetCount() - 1;
}

R<TBChangeLog> TBUIUndoRedo::_CurrentLog(Stack const& stack)
{
    if (stack.current < 0)
        return R<TBChangeLog>();
    return stack.transactions[stack.current].changeLog;
}

u32 TBUIUndoRedo::BeginTransaction(TBString const& label)
{
    if (TBChangeLog::GetSuspension() > 0)
        return 0;
    // New changes no longer fit the undone ones, so the redo history goes.
    _Clear(m_redo);
    _Push(m_undo, label);
    TBChangeLog::SetUndoLog(_CurrentLog(m_undo));
    return 0;
}

u32 TBUIUndoRedo::_Move(Stack& from, Stack& to)
{
    if (from.current < 0)
        return 0;
    Transaction& top = from.transactions[from.current];
    if (!top.changeLog || top.changeLog->IsEmpty())
    {
        // With filled logs at 0 and 1 and an empty one at 2, entry 2 is removed, current becomes 1
        // and log 1 is rolled back.
        i32 index = from.current;
        top.changeLog.Delete();
        from.transactions.Remove(index);
        from.current--;
        if (index == 0)
            return 0;
    }
    _Push(to, TBString());
    if (_CurrentLog(from)->Rollback(_CurrentLog(to)))
        return 1;
    from.current--;
    return 0;
}

u32 TBUIUndoRedo::_UndoRedo(Stack& from, Stack& to, char const* disabledId)
{
    if (!gUndoEnabled)
    {
        TBError::Set(__FILE__, __LINE__, disabledId);
        return 1;
    }
    i32 before = from.current;
    if (_Move(from, to))
        return 1;
    TBChangeLog::SetRedoLog(_CurrentLog(m_redo));
    TBChangeLog::SetUndoLog(_CurrentLog(m_undo));
    // An empty stack has nothing to announce.
    if (before >= 0)
        TBChangeLog::GetEventSource()->Fire(TBChangeLog::GetAfterUndoEvent(), R<TBObject>());
    return 0;
}

u32 TBUIUndoRedo::Undo()
{
    return _UndoRedo(m_undo, m_redo, "Undo.IsNotEnabled");
}

u32 TBUIUndoRedo::Redo()
{
    return _UndoRedo(m_redo, m_undo, "Redo.IsNotEnabled");
}
