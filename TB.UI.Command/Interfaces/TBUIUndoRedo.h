// The undo manager: every started command opens a transaction whose change log records the
// command's changes; undo rolls the newest log back into a new transaction of the redo stack,
// and redo the other way round. The application creates it and registers it under
// "TBUIUndoRedo" (TBUICommand::GetCurrentObjects).
#pragma once

#include "TBChangeLog.h"
#include "TBObject.h"
#include "TBString.h"
#include "TBTList.h"

struct TBUIUndoRedoTransaction
{
    // Owned: deleted when the transaction is dropped.
    R<TBChangeLog> changeLog;
    // The class name of the command that opened it; empty for those of undo and redo.
    TBString label;
    u64 reserved;
};
TB_RELOCATABLE(TBUIUndoRedoTransaction);

class TBUIUndoRedo : public TBObject
{
    TB_CLASS(TBUIUndoRedo, TBObject)
public:
    typedef TBUIUndoRedoTransaction Transaction;

    struct Stack
    {
        TBTList<Transaction> transactions;
        // The newest transaction that counts; -1 when none. Those above it go with the next push.
        i32 current = -1;
    };

    TBUIUndoRedo() = default;
    ~TBUIUndoRedo() override;
    TBUIUndoRedo(TBUIUndoRedo const&) = delete;
    TBUIUndoRedo& operator=(TBUIUndoRedo const&) = delete;

    // Clears the redo stack and makes a transaction's log the process-wide undo log. 0 always.
    u32 BeginTransaction(TBString const& label);
    // 0 when done or nothing to do; 1 with the error of the switch or of the rollback.
    [[nodiscard]] u32 Undo();
    [[nodiscard]] u32 Redo();

    // The undo switch: on at start; undo and redo are refused while it is off.
    static void SetEnabled(bool enabled);
    static bool IsEnabled();

    Stack const& GetUndoStack() const { return m_undo; }
    Stack const& GetRedoStack() const { return m_redo; }

private:
    static void _Push(Stack& stack, TBString const& label);
    static void _Clear(Stack& stack);
    static void _DropAbove(Stack& stack, i32 index);
    [[nodiscard]] static u32 _Move(Stack& from, Stack& to);
    [[nodiscard]] u32 _UndoRedo(Stack& from, Stack& to, char const* disabledId);
    static R<TBChangeLog> _CurrentLog(Stack const& stack);

    Stack m_undo;
    Stack m_redo;
};
